/*
 * Tests UserPressure, which keeps the last twenty pressure values and their maximum, tracks how
 * long each rise lasts, and through PressureHappend says whether the current rise is long enough.
 * The expected average rise is the integer mean of the last ten rise lengths, capped at 5; a fresh
 * history counts as ten rises of 1. Fast mode, passed as true, needs only half the average,
 * rounded down.
 */
#include "Computation/UserPressure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

using namespace Tolva::Computation;

namespace {

// As the clicker does: insert, then remember the value as the last one.
void Insert(UserPressure& user, float value)
{
    user.InsertPressure(value);
    user.m_lastPressure = value;
}

// Rises of the given lengths, each from 0 and ended by a return to 0.
void Rises(UserPressure& user, const std::vector<int>& lengths)
{
    // A rise of length L is L climbing values from 0.01 to 0.01·L, ended by a 0.
    for (int length : lengths) {
        for (int step = 1; step <= length; ++step) {
            Insert(user, 0.01f * static_cast<float>(step));
        }
        Insert(user, 0.0f);
    }
}

TEST(UserPressure, AFreshHistoryCountsARiseOfOneAsLongEnough)
{
    UserPressure user;
    // Ten starting rises of 1 average to 1.
    EXPECT_EQ(user.m_averageRise, 1);
    EXPECT_FALSE(user.PressureHappend(false)) << "no rise yet";
    EXPECT_TRUE(user.PressureHappend(true)) << "half of 1 is 0";
    Insert(user, 0.2f);
    EXPECT_TRUE(user.PressureHappend(false));
    EXPECT_EQ(user.m_maxPressure, 0.2f);
}

TEST(UserPressure, TheAverageRiseIsTheMeanOfTheLastTenCappedAtFive)
{
    struct Case {
        std::vector<int> lengths;
    };
    const Case cases[] = {
        {{2}},
        {{3, 3, 3, 3, 3}},
        {{4, 4, 4, 4, 4, 4, 4, 4, 4, 4}},
        {{5, 5, 5, 5, 5, 6, 6, 6, 6, 6}},
        {{9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}},
        {{9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        UserPressure user;
        Rises(user, c.lengths);
        // The last ten lengths, padded with the ten rises of 1 a fresh history starts with.
        std::vector<int> lastTen(10, 1);
        lastTen.insert(lastTen.end(), c.lengths.begin(), c.lengths.end());
        const int sum = std::accumulate(lastTen.end() - 10, lastTen.end(), 0);
        // For example, ten 9s then eight 1s leave two 9s and eight 1s, a sum of 26 and an average
        // of 2. Twelve 9s sum to 90, and 9 is capped to 5.
        EXPECT_EQ(user.m_averageRise, std::min(sum / 10, 5)) << "first length " << c.lengths[0] << ", count "
                                                              << c.lengths.size();
        // The sum is kept uncapped, and the count of the current rise is back at zero after each
        // closing 0.
        EXPECT_EQ(user.m_riseSum, sum);
        EXPECT_EQ(user.m_riseCount, 0);
    }
}

TEST(UserPressure, ARiseIsLongEnoughAtTheAverageOrHalfOfItInFastMode)
{
    UserPressure user;
    Rises(user, std::vector<int>(10, 4));
    ASSERT_EQ(user.m_averageRise, 4);
    // Fast mode needs 4 / 2 = 2.
    const bool expected[][2] = {{false, false}, {false, false}, {false, true}, {false, true}, {true, true}};
    for (int length = 0; length <= 4; ++length) {
        EXPECT_EQ(user.PressureHappend(false), expected[length][0]) << "rise of " << length;
        EXPECT_EQ(user.PressureHappend(true), expected[length][1]) << "rise of " << length << ", fast mode";
        // Each value is higher than the last, so each insert makes the current rise one step
        // longer.
        Insert(user, 0.1f * static_cast<float>(length + 1));
    }
}

TEST(UserPressure, TheMaximumIsTheLargestOfTheLastTwentyValues)
{
    UserPressure user;
    Insert(user, 0.9f);
    Insert(user, 0.5f);
    // The 0.9 and 0.5 plus eighteen 0.1s fill all twenty places, with 0.9 the oldest.
    for (int value = 0; value < 18; ++value) {
        Insert(user, 0.1f);
    }
    EXPECT_EQ(user.m_maxPressure, 0.9f) << "0.9 is the oldest of twenty";
    // This push removes the 0.9, and the next one removes the 0.5.
    Insert(user, 0.1f);
    EXPECT_EQ(user.m_maxPressure, 0.5f);
    Insert(user, 0.1f);
    EXPECT_EQ(user.m_maxPressure, 0.1f);
    EXPECT_EQ(user.m_pressures.size(), 20u);
}

} // namespace
