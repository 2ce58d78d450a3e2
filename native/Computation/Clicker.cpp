#include "Clicker.h"

namespace Tolva::Computation {

void Clicker::ReportButtons(uint8_t buttons)
{
    if (buttons == 1) {
        DebugMessage(m_logger) << std::string(80, '-') << " Press";
    } else if (buttons == 0) {
        DebugMessage(m_logger) << std::string(80, '-') << " Release";
    }
    if (m_onButtonChanged) {
        m_onButtonChanged(buttons);
    }
}

} // namespace Tolva::Computation
