#pragma once

// The virtual pointer button of one model: fed pressure values, gestures and
// accelerometer-norm packages, it reports each button change through its
// callback, 1 for press and 0 for release.

#include <cstdint>
#include <functional>
#include <memory>

#include "Enumerations.h"
#include "Logger.h"
#include "PackageData.h"

namespace Tolva::Computation {

class Clicker {
public:
    explicit Clicker(std::shared_ptr<Logger> logger) : m_logger(std::move(logger)) {}
    virtual ~Clicker() = default;

    virtual void UpdateButtons(uint8_t buttons) = 0;
    virtual void UpdatePressure(float pressure) = 0;
    virtual void UpdateGesture(GestureType gesture) = 0;
    virtual void UpdateNorm(ImuNormPackageData& package) = 0;
    virtual void SetOnButtonChangedCallback(std::function<void(uint8_t)> callback) = 0;

    // Read by proportional control, the recognisers and the pipeline to learn
    // whether anyone listens to the button.
    std::function<void(uint8_t)> m_onButtonChanged;

protected:
    // The 60 asterisks that open every state line of the clickers.
    static constexpr char StateLinePrefix[] = "************************************************************";
    static_assert(sizeof(StateLinePrefix) == 61, "60 asterisks");

    // Logs the change and reports it through the callback; shared by the clickers.
    void ReportButtons(uint8_t buttons);

    std::shared_ptr<Logger> m_logger;
};

} // namespace Tolva::Computation
