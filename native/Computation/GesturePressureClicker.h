#pragma once

// The clicker of models BasicWithoutQuaternion, PressureEvaluation and
// WeightEvaluation: presses on taps combined with pressure, swipes on held pressure.

#include "Clicker.h"
#include "Configuration.h"

namespace Tolva::Computation {

class GesturePressureClicker : public Clicker {
public:
    enum State : int {
        Idle = 0,
    };

    GesturePressureClicker(std::shared_ptr<Logger> logger, std::shared_ptr<Configuration> configuration);

    void UpdateButtons(uint8_t buttons) override;
    void UpdatePressure(float pressure) override;
    void UpdateGesture(GestureType gesture) override;
    void UpdateNorm(ImuNormPackageData& package) override;
    // Replaces the callback and returns to Idle without reporting a release.
    void SetOnButtonChangedCallback(std::function<void(uint8_t)> callback) override;

    State GetState() const { return m_state; }

private:
    std::shared_ptr<Configuration> m_configuration;
    State m_state = Idle;
};

} // namespace Tolva::Computation
