/*
 * Tests Timer, which measures intervals between Start and Stop on a monotonic clock it can be
 * given and reports them through a Logger, along with its timestamp helpers. The fixture sends
 * each logged line into `reports`, so reports are compared as text, and it replaces the monotonic
 * clock with a nanoseconds counter it moves by hand. With period N, a report is expected after
 * every Nth Stop. A period of 1 reports the single interval; larger periods report the total, the
 * count and the average, then start the total again. A period of 0 never reports.
 */
#include "Computation/Timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <regex>
#include <string>
#include <vector>

using namespace Tolva::Computation;
using namespace std::chrono;

namespace {

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        logger = std::make_shared<Logger>("test", Logger::Debug);
        // The sink captures `this`, so the logger must not be used after the fixture is gone.
        logger->SetSink([this](const std::string& text) { reports.push_back(text); });
    }

    std::unique_ptr<Timer> MakeTimer(const std::string& name, unsigned period)
    {
        auto timer = std::make_unique<Timer>(name, logger, period);
        // The timer reads the fixture's `now`, so time moves only when a test advances it.
        timer->SetMonotonicClock([this] { return now; });
        return timer;
    }

    // One interval of `length` measured by Start and Stop.
    void Interval(Timer& timer, nanoseconds length)
    {
        timer.Start();
        now += length;
        timer.Stop();
    }

    // Starting at one second keeps the clock away from zero.
    nanoseconds now{1'000'000'000};
    std::shared_ptr<Logger> logger;
    std::vector<std::string> reports;
};

TEST_F(TimerTest, PeriodOneReportsEveryStopAndStartsAgain)
{
    auto timer = MakeTimer("T", 1);
    // 12500 µs is reported as "12.5ms", so fractions of a millisecond appear in the text.
    Interval(*timer, microseconds(12500));
    Interval(*timer, milliseconds(3));
    EXPECT_EQ(reports, (std::vector<std::string>{"T 12.5ms", "T 3ms"}));
}

TEST_F(TimerTest, PeriodThreeReportsTheTotalAndAverageOfThreeIntervals)
{
    auto timer = MakeTimer("Data timer", 3);
    Interval(*timer, milliseconds(1));
    Interval(*timer, milliseconds(2));
    EXPECT_TRUE(reports.empty());
    Interval(*timer, milliseconds(3));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "Data timer 6ms num of samples = 3 average = 2ms");
    // The total starts again from 0.
    Interval(*timer, milliseconds(4));
    Interval(*timer, milliseconds(4));
    Interval(*timer, milliseconds(4));
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1], "Data timer 12ms num of samples = 3 average = 4ms");
}

TEST_F(TimerTest, PeriodZeroNeverReports)
{
    auto timer = MakeTimer("T", 0);
    for (int i = 0; i < 5; ++i) {
        Interval(*timer, milliseconds(1));
    }
    timer->Print();
    EXPECT_TRUE(reports.empty());
}

TEST_F(TimerTest, MillisecondsAreTruncated)
{
    auto timer = MakeTimer("T", 1);
    timer->Start();
    // 1,999,900 ns is just under 2 ms: the millisecond getter truncates it to 1, while the seconds
    // getter keeps 0.0019999.
    now += nanoseconds(1'999'900);
    EXPECT_EQ(timer->GetMillisElapsedTime(), 1);
    EXPECT_DOUBLE_EQ(timer->GetElapsedTime(), 0.0019999);
}

TEST_F(TimerTest, AStartedTimerIgnoresTheWallClock)
{
    auto timer = MakeTimer("T", 1);
    timer->Start();
    // Elapsed time after Start is measured without a Stop and grows with the clock.
    EXPECT_EQ(timer->GetElapsedTime(), 0.0);
    now += seconds(2);
    EXPECT_EQ(timer->GetElapsedTime(), 2.0);
}

TEST_F(TimerTest, ANeverStartedTimerMeasuresFromTheEpoch)
{
    Timer timer("appTimeStamps", logger, 1);
    // The readings taken around the call bracket it. The millisecond check allows one either way,
    // for truncation of the seconds values.
    const double before = duration<double>(system_clock::now().time_since_epoch()).count();
    const double elapsed = timer.GetElapsedTime();
    const std::int64_t millis = timer.GetMillisElapsedTime();
    const double after = duration<double>(system_clock::now().time_since_epoch()).count();
    EXPECT_LE(before, elapsed);
    EXPECT_LE(elapsed, after);
    EXPECT_LE(static_cast<std::int64_t>(before * 1000) - 1, millis);
    EXPECT_LE(millis, static_cast<std::int64_t>(after * 1000) + 1);
}

TEST_F(TimerTest, TimestampsHaveTheIsoForm)
{
    Timer timer("T", logger, 1);
    // The UTC form ends in Z; the local form has no zone suffix.
    EXPECT_TRUE(std::regex_match(timer.getISO8601Timestamp(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
        << timer.getISO8601Timestamp();
    EXPECT_TRUE(std::regex_match(timer.getLocalISO8601Timestamp(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)")))
        << timer.getLocalISO8601Timestamp();
}

} // namespace
