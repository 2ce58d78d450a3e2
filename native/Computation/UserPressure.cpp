/*
 * Keeps the last 20 pressures with their maximum, and the lengths of the last ten rises. The rise
 * lengths are summed into an integer average rise, capped at 5, which PressureHappend compares
 * with the current rise.
 */
#include "UserPressure.h"

#include <algorithm>

namespace Tolva::Computation {

// Ten starting rises of length 1 match the initial sum of 10.
UserPressure::UserPressure() : m_riseLengths(NumOfRises, 1), m_pressures(NumOfPressures, 0.0f) {}

void UserPressure::InsertPressure(float pressure)
{
    m_pressures.pop_front();
    m_pressures.push_back(pressure);
    // A new maximum needs no scan; otherwise the old one may just have left.
    if (pressure > m_maxPressure) {
        m_maxPressure = pressure;
    } else {
        m_maxPressure = *std::max_element(m_pressures.begin(), m_pressures.end());
    }

    if (pressure > m_lastPressure) {
        ++m_riseCount;
    } else if (m_riseCount > 0) {
        // Example: all lengths are 1 and a rise of 7 ends, so the sum becomes 10 - 1 + 7 = 16.
        // Integer division then gives an average of 1.
        m_riseSum = m_riseSum - m_riseLengths.front() + m_riseCount;
        m_averageRise = std::min(m_riseSum / NumOfRises, MaxAverageRise);
        m_riseLengths.pop_front();
        m_riseLengths.push_back(m_riseCount);
        m_riseCount = 0;
    }
}

bool UserPressure::PressureHappend(bool fastMode) const
{
    // Integer division: an average of 5 in fast mode needs a rise of 2.
    return m_riseCount >= m_averageRise / (fastMode ? 2 : 1);
}

} // namespace Tolva::Computation
