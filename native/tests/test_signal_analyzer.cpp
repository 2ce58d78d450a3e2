/*
 * Tests SizedQueue, a fixed-capacity queue that drops its oldest item when full, and
 * SignalAnalyzer, which stamps each record with a package rate and its spread and, for Snc
 * records, a per-channel RMS. Time comes from an injected clock that returns a double of seconds
 * the tests move by hand, so period boundaries fall exactly where the tests put them. The rate
 * tests expect a period to close on the first package more than one second after it began, with
 * that package counted into it. The closed count is repeated on later records until the next
 * period closes. The RMS tests compare each result against a fresh double-precision computation
 * over the newest 180 samples of the channel.
 */
#include "Computation/SignalAnalyzer.h"
#include "Computation/SizedQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

using namespace Tolva::Computation;

TEST(SizedQueue, KeepsOnlyTheNewestItems)
{
    // Eleven pushes of 1 to 11 into a capacity of 10 push out the 1, leaving 2 to 11 from front to
    // back.
    SizedQueue<double, 10> queue;
    for (int i = 1; i <= 11; ++i)
        queue.Push(i);
    ASSERT_EQ(queue.m_queue.size(), 10u);
    EXPECT_EQ(queue.m_queue.front(), 2.0);
    EXPECT_EQ(queue.m_queue.back(), 11.0);

    // After Clear the queue takes new items again, starting from one.
    queue.Clear();
    EXPECT_TRUE(queue.m_queue.empty());
    queue.Push(5.0);
    EXPECT_EQ(queue.m_queue.size(), 1u);
}

TEST(SizedQueue, HoldsVectorsByValue)
{
    SizedQueue<std::vector<float>, 3> queue;
    std::vector<float> value{1.0f};
    // The same vector is changed and pushed four times, so each element must keep the value it had
    // when pushed: 1, 2 and 3 remain after 0 is pushed out.
    for (int i = 0; i < 4; ++i) {
        value[0] = static_cast<float>(i);
        queue.Push(value);
    }
    ASSERT_EQ(queue.m_queue.size(), 3u);
    EXPECT_EQ(queue.m_queue[0][0], 1.0f);
    EXPECT_EQ(queue.m_queue[2][0], 3.0f);
}

namespace {

// Seconds on a clock the test moves by hand.
SignalAnalyzer::Clock SecondsClock(const double& now)
{
    // The lambda holds a reference to `now`, so every call sees the latest value. The double must
    // outlive the clock, and the cast to nanoseconds truncates toward zero.
    return [&now] { return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(now)); };
}

struct FakeClock {
    // Starting at 1000 s keeps the timeline away from zero.
    double now = 1000.0;
    SignalAnalyzer::Clock Function() { return SecondsClock(now); }
};

class SignalAnalyzerTest : public ::testing::Test {
protected:
    // Declared before `analyzer`, so the clock is built before the analyzer that refers to its
    // `now` and destroyed after it.
    FakeClock clock;
    std::shared_ptr<Logger> logger = std::make_shared<Logger>("test", Logger::Error);
    SignalAnalyzer analyzer{DataType::ImuGyro, logger, clock.Function()};

    PackageData Compute()
    {
        // A fresh ImuGyro record each time; the analyzer fills in its rate fields.
        PackageData record;
        record.packageType = PackageType::ImuGyro;
        analyzer.compute(record);
        return record;
    }

    // `count` packages spread inside one period, the last one crossing into the next.
    PackageData RunPeriod(int count)
    {
        // For example, RunPeriod(50) sends 49 packages 1 ms apart, then jumps 1 s so the 50th
        // package closes the period with a count of 50.
        for (int i = 0; i < count - 1; ++i) {
            clock.now += 0.001;
            Compute();
        }
        clock.now += 1.0;
        return Compute();
    }
};

} // namespace

TEST_F(SignalAnalyzerTest, RecordsInTheFirstSecondCarryZeroRate)
{
    // Twenty steps of 40 ms add up to only 0.8 s, so no period has closed and every record reports
    // zero.
    for (int i = 0; i < 20; ++i) {
        clock.now += 0.04;
        const PackageData record = Compute();
        EXPECT_EQ(record.frequency, 0) << "package " << i;
        EXPECT_EQ(record.frequencyStd, 0.0f) << "package " << i;
    }
}

TEST_F(SignalAnalyzerTest, APeriodEndsOnlyStrictlyAfterOneSecond)
{
    clock.now += 1.0;
    EXPECT_EQ(Compute().frequency, 0) << "exactly one second must not end the period";
    // One microsecond past the second closes the period, with both packages counted.
    clock.now += 0.000001;
    const PackageData record = Compute();
    EXPECT_EQ(record.frequency, 2) << "the crossing package counts into the period it ends";
    EXPECT_EQ(record.frequencyStd, 0.0f);
}

TEST_F(SignalAnalyzerTest, FirstPackageAfterOneSecondEndsThePeriodAtOnce)
{
    // With no earlier packages, the package 1.5 s in closes a period holding only itself.
    clock.now += 1.5;
    const PackageData record = Compute();
    EXPECT_EQ(record.frequency, 1);
    EXPECT_EQ(record.frequencyStd, 0.0f);
}

TEST_F(SignalAnalyzerTest, RateIsRepeatedUntilTheNextPeriodEnds)
{
    EXPECT_EQ(RunPeriod(50).frequency, 50);
    // Ten milliseconds into the next period, the last closed count is still reported.
    clock.now += 0.01;
    const PackageData record = Compute();
    EXPECT_EQ(record.frequency, 50);
}

TEST_F(SignalAnalyzerTest, SpreadDividesByTenWhateverTheNumberOfCounts)
{
    // With a single count in the window there is no deviation, so the spread is zero.
    EXPECT_EQ(RunPeriod(50).frequencyStd, 0.0f);
    const PackageData record = RunPeriod(52);
    EXPECT_EQ(record.frequency, 52);
    // Mean 51, squared deviations 1 + 1 = 2, divided by 10 rather than 2.
    EXPECT_FLOAT_EQ(record.frequencyStd, static_cast<float>(std::sqrt(2.0 / 10.0)));
}

TEST_F(SignalAnalyzerTest, SpreadCoversOnlyTheTenNewestCounts)
{
    // A count of 10 followed by ten counts of 20 fills the ten-count window; the next
    // RunPeriod(20) pushes the 10 out.
    RunPeriod(10);
    for (int i = 0; i < 10; ++i)
        RunPeriod(20);
    // The single count of 10 has left the window; ten equal counts remain.
    EXPECT_EQ(RunPeriod(20).frequencyStd, 0.0f);

    // Counts now: nine of 20 and one of 30: mean 21, deviations 9 * 1 + 81 = 90.
    const PackageData record = RunPeriod(30);
    EXPECT_FLOAT_EQ(record.frequencyStd, static_cast<float>(std::sqrt(90.0 / 10.0)));
}

TEST_F(SignalAnalyzerTest, PauseEndsAsOneLongPeriodWithItsCount)
{
    // Seven packages 10 ms apart, then a 4 s pause: the package after the pause closes one period
    // holding all 8.
    for (int i = 0; i < 7; ++i) {
        clock.now += 0.01;
        Compute();
    }
    clock.now += 4.0;
    EXPECT_EQ(Compute().frequency, 8);
}

namespace {

SncPackageData SncRecord(const std::vector<float>& c0, const std::vector<float>& c1, const std::vector<float>& c2)
{
    // Three channels in the order given; each test picks its own sample counts.
    SncPackageData record;
    record.channels = {c0, c1, c2};
    return record;
}

double Rms(const std::vector<double>& values)
{
    // Plain root of the mean of squares in double, used as the reference; callers always pass at
    // least one value.
    double squares = 0.0;
    for (double v : values)
        squares += v * v;
    return std::sqrt(squares / static_cast<double>(values.size()));
}

} // namespace

TEST(SignalAnalyzerRms, ChannelOfConstantHalvesHasRmsHalf)
{
    // The clock is pinned at zero and no logger is given, so only the RMS changes here.
    SignalAnalyzer analyzer(DataType::Snc, nullptr, [] { return std::chrono::nanoseconds(0); });
    SncPackageData record = SncRecord(std::vector<float>(18, 0.5f), std::vector<float>(18, -0.25f),
                                      std::vector<float>(18, 0.0f));
    analyzer.compute(record);
    // With a constant channel the RMS equals its magnitude, and squaring drops the sign of -0.25.
    EXPECT_EQ(record.rms[0], 0.5f);
    EXPECT_EQ(record.rms[1], 0.25f);
    EXPECT_EQ(record.rms[2], 0.0f);
}

TEST(SignalAnalyzerRms, CoversTheLast180SamplesOfEachChannel)
{
    SignalAnalyzer analyzer(DataType::Snc, nullptr, [] { return std::chrono::nanoseconds(0); });
    // Every sample ever sent, per channel, kept so the expected window can be cut from its end.
    std::vector<double> history[3];
    for (int package = 0; package < 13; ++package) {
        std::vector<float> channels[3];
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 18; ++i) {
                // Values run from -11/16 to 11/16, scaled by the channel number. Their cycle of 23
                // does not line up with the 18-sample packages, so the window's contents keep
                // shifting.
                const float value = static_cast<float>((package * 18 + i) % 23 - 11) / 16.0f * (c + 1);
                channels[c].push_back(value);
                history[c].push_back(value);
            }
        SncPackageData record = SncRecord(channels[0], channels[1], channels[2]);
        analyzer.compute(record);
        for (int c = 0; c < 3; ++c) {
            // Until 180 samples have been sent (the tenth package), the whole history is expected.
            // After thirteen packages (234 samples), the oldest 54 have left the window.
            const std::size_t held = std::min<std::size_t>(history[c].size(), 180);
            const std::vector<double> newest(history[c].end() - static_cast<std::ptrdiff_t>(held), history[c].end());
            EXPECT_FLOAT_EQ(record.rms[c], static_cast<float>(Rms(newest)))
                << "package " << package << " channel " << c;
        }
    }
}

TEST(SignalAnalyzerRms, StaysExactWhenLoudSamplesGiveWayToQuietOnes)
{
    // The reference is recomputed from scratch for each package, so any trace of the loud squares
    // left in the analyzer's result after they leave the window would show.
    SignalAnalyzer analyzer(DataType::Snc, nullptr, [] { return std::chrono::nanoseconds(0); });
    std::vector<double> history;
    for (int package = 0; package < 40; ++package) {
        // Ten loud packages, then quiet ones whose squares are a millionth as large.
        const double magnitude = package < 10 ? 1.0 : 0.001;
        std::vector<float> channel;
        for (int i = 0; i < 18; ++i) {
            // Multiples of a fifth of `magnitude`, from -1 to 1 times it.
            const float value = static_cast<float>(magnitude * ((package * 7 + i * 5) % 11 - 5) / 5.0);
            channel.push_back(value);
            history.push_back(value);
        }
        // All three channels get the same samples; only channel 0 is checked.
        SncPackageData record = SncRecord(channel, channel, channel);
        analyzer.compute(record);
        const std::size_t held = std::min<std::size_t>(history.size(), 180);
        const std::vector<double> newest(history.end() - static_cast<std::ptrdiff_t>(held), history.end());
        EXPECT_FLOAT_EQ(record.rms[0], static_cast<float>(Rms(newest))) << "package " << package;
    }
}

TEST(SignalAnalyzerRms, TwentySevenSamplePackagesShareTheSameWindow)
{
    SignalAnalyzer analyzer(DataType::Snc, nullptr, [] { return std::chrono::nanoseconds(0); });
    // Seven 27-sample packages (189 samples): the first package's nine oldest
    // samples (value 1) leave, the rest of it (value 1) and the six others (value 0.5) stay.
    for (int package = 0; package < 7; ++package) {
        const float value = package == 0 ? 1.0f : 0.5f;
        SncPackageData record = SncRecord(std::vector<float>(27, value), std::vector<float>(27, value),
                                          std::vector<float>(27, value));
        analyzer.compute(record);
        if (package == 6) {
            // Eighteen remaining samples of 1 contribute 1 each, and 162 samples of 0.5 contribute
            // 0.25 each, over 180.
            const double expected = std::sqrt((18 * 1.0 + 162 * 0.25) / 180.0);
            EXPECT_FLOAT_EQ(record.rms[0], static_cast<float>(expected));
        }
    }
}

TEST(SignalAnalyzerRms, SilenceAfterLoud24BitSamplesHasRmsExactlyZero)
{
    // 24-bit samples of mixed magnitudes, whose squares do not sum exactly in
    // double, followed by silence: once the window holds only zeros, nothing
    // of the loud samples may linger in the result.
    std::mt19937 random(1214);
    const float scale = 1.1920930376e-07f; // float(1 / (2^23 - 1))
    for (int trial = 0; trial < 40; ++trial) {
        // Built without a clock argument; only the RMS is checked here.
        SignalAnalyzer analyzer(DataType::Snc, nullptr);
        int silentSamples = 0;
        for (int package = 0; package < 20; ++package) {
            const bool silent = package >= 8;
            std::vector<float> channel;
            for (int i = 0; i < 27; ++i) {
                // A uniform 24-bit signed value from -8388608 to 8388607.
                const auto value = static_cast<std::int32_t>(random() % 16777216) - 8388608;
                // Shifting by 0 to 22 bits spreads the samples over many magnitudes.
                const int shift = static_cast<int>(random() % 23);
                channel.push_back(silent ? 0.0f : static_cast<float>(value >> shift) * scale);
            }
            SncPackageData record = SncRecord(channel, channel, channel);
            analyzer.compute(record);
            silentSamples += silent ? 27 : 0;
            // Seven silent packages (189 samples) are the first to fill all 180 window places with
            // zeros, so packages 14 to 19 are checked.
            if (silentSamples >= 180) {
                for (std::size_t c = 0; c < 3; ++c)
                    EXPECT_EQ(record.rms[c], 0.0f) << "trial " << trial << " package " << package;
            }
        }
    }
}

TEST(SignalAnalyzerRms, SncRecordsAlsoGetTheirRate)
{
    double now = 0.0;
    SignalAnalyzer analyzer(DataType::Snc, nullptr, SecondsClock(now));
    SncPackageData record = SncRecord({0.5f}, {0.5f}, {0.5f});
    analyzer.compute(record);
    // The first package, at time zero, closes no period.
    EXPECT_EQ(record.frequency, 0);
    now = 1.25;
    // At 1.25 s the same record closes the period counting both calls.
    analyzer.compute(record);
    EXPECT_EQ(record.frequency, 2);
}
