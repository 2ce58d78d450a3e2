/*
 * Drives one button from pressure with hysteresis. UpdatePressure moves between Idle and
 * GestureHappend, and UpdateState reports 1 through UpdateButtons on entering GestureHappend and 0
 * on entering Idle.
 */
#include "PressureClicker.h"

namespace Tolva::Computation {

namespace {
// Between 0.1 and 0.6 the state holds: 0.7 presses, 0.3 keeps the button pressed and 0.05 releases
// it.
constexpr float kPressThreshold = 0.6f;
constexpr float kReleaseThreshold = 0.1f;
} // namespace

PressureClicker::PressureClicker(std::shared_ptr<Logger> logger) : Clicker(std::move(logger)) {}

void PressureClicker::UpdateButtons(uint8_t buttons)
{
    ReportButtons(buttons);
}

void PressureClicker::SetOnButtonChangedCallback(std::function<void(uint8_t)> callback)
{
    m_onButtonChanged = std::move(callback);
    // A button left pressed is released through the new callback.
    UpdateState(Idle);
}

void PressureClicker::UpdateState(State state)
{
    // Repeating the current state reports nothing, so each change reports its button value once.
    if (state == m_state) {
        return;
    }
    m_state = state;
    if (state == GestureHappend) {
        InfoMessage(m_logger) << StateLinePrefix << "  GestureHappend : ";
        UpdateButtons(1);
    } else if (state == Idle) {
        InfoMessage(m_logger) << StateLinePrefix << " Idle : ";
        UpdateButtons(0);
    }
}

void PressureClicker::UpdatePressure(float pressure)
{
    // Without a callback the state never changes.
    if (!m_onButtonChanged) {
        return;
    }
    // Once per window: not even the message object is built below the threshold.
    if (m_logger && m_logger->Passes(Logger::Info)) {
        InfoMessage(m_logger) << "AirMouse::UpdatePressure = " << pressure;
    }
    if (m_state == Idle && pressure > kPressThreshold) {
        UpdateState(GestureHappend);
    } else if (m_state == GestureHappend && pressure < kReleaseThreshold) {
        UpdateState(Idle);
    }
}

// Gesture and norm input are ignored; only pressure moves this clicker's state.
void PressureClicker::UpdateGesture(GestureType) {}

void PressureClicker::UpdateNorm(ImuNormPackageData&) {}

} // namespace Tolva::Computation
