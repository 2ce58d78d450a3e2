#pragma once

// The clicker of model AirMouse: presses above one pressure threshold and releases
// below another.

#include "Clicker.h"

namespace Tolva::Computation {

class PressureClicker : public Clicker {
public:
    enum State : int {
        Idle = 0,
        GestureHappend = 1,
    };

    explicit PressureClicker(std::shared_ptr<Logger> logger);

    void UpdateButtons(uint8_t buttons) override;
    void UpdatePressure(float pressure) override;
    void UpdateGesture(GestureType gesture) override;
    void UpdateNorm(ImuNormPackageData& package) override;
    void SetOnButtonChangedCallback(std::function<void(uint8_t)> callback) override;

    void UpdateState(State state);
    State GetState() const { return m_state; }

private:
    State m_state = Idle;
};

} // namespace Tolva::Computation
