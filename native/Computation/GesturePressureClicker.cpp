#include "GesturePressureClicker.h"

namespace Tolva::Computation {

GesturePressureClicker::GesturePressureClicker(std::shared_ptr<Logger> logger,
                                               std::shared_ptr<Configuration> configuration)
    : Clicker(std::move(logger)), m_configuration(std::move(configuration))
{
}

void GesturePressureClicker::UpdateButtons(uint8_t buttons)
{
    ReportButtons(buttons);
}

void GesturePressureClicker::UpdatePressure(float) {}

void GesturePressureClicker::UpdateGesture(GestureType) {}

void GesturePressureClicker::UpdateNorm(ImuNormPackageData&) {}

void GesturePressureClicker::SetOnButtonChangedCallback(std::function<void(uint8_t)> callback)
{
    m_onButtonChanged = std::move(callback);
    m_state = Idle;
}

} // namespace Tolva::Computation
