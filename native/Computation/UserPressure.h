#pragma once

// The user's recent pressure as the gesture-pressure clicker sees it: the largest
// of the last 20 values, and how long the user's last 10 rises were, so that a
// rise counts as a click attempt once it is as long as the user's usual rise.

#include <deque>

namespace Tolva::Computation {

class UserPressure {
public:
    static constexpr int NumOfRises = 10;
    static constexpr int NumOfPressures = 20;
    // However long the user's rises, one of this many values is long enough.
    static constexpr int MaxAverageRise = 5;

    UserPressure();

    void InsertPressure(float pressure);
    // Whether the rise in progress is long enough; fast mode halves the length.
    bool PressureHappend(bool fastMode) const;

    std::deque<int> m_riseLengths;
    int m_riseCount = 0;
    int m_riseSum = NumOfRises;
    int m_averageRise = 1;
    std::deque<float> m_pressures;
    // Written by the clicker after each of its updates.
    float m_lastPressure = 0.0f;
    float m_maxPressure = 0.0f;
};

} // namespace Tolva::Computation
