/*
 * Logs a press for 1 and a release for 0 after the hyphen line, then passes every value, other
 * values included, to the button callback when one is set.
 */
#include "Clicker.h"

namespace Tolva::Computation {

namespace {
constexpr char kButtonLinePrefix[] =
    "--------------------------------------------------------------------------------";
static_assert(sizeof(kButtonLinePrefix) == 81, "the button lines start with 80 hyphens");
} // namespace

void Clicker::ReportButtons(uint8_t buttons)
{
    if (buttons == 1) {
        DebugMessage(m_logger) << kButtonLinePrefix << " Press";
    } else if (buttons == 0) {
        DebugMessage(m_logger) << kButtonLinePrefix << " Release";
    }
    if (m_onButtonChanged) {
        m_onButtonChanged(buttons);
    }
}

} // namespace Tolva::Computation
