// The package rate and its spread as the C callbacks receive them, with the
// parser's statistics clock stepped by hand through the manager behind a handle.

#include "CInterfaceRecorder.h"
#include "PayloadBuilders.h"
#include "TempFolder.h"
#include "compute_bridge.h"

#include "Computation/ComputationManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Tolva::Computation;
using namespace Tolva::Computation::Testing;

namespace {

std::string TempFolder()
{
    return Testing::TempFolder("tolva_package_rate_tests");
}

struct Stream {
    const char* name;
    std::function<Bytes(std::uint32_t)> payload;
    std::vector<RawDelivery> CallbackLog::*received;
};

TEST(PackageRatesThroughTheCInterface, EveryStatisticsStreamDeliversItsRateAndSpread)
{
    double now = 0.0;
    auto logger = std::make_shared<Logger>("test", Logger::Error);
    logger->SetSink([](const std::string&) {});
    ComputationManager manager(0, TempFolder(), TempFolder(), logger, std::make_shared<Configuration>(logger), [&now] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(now));
    });
    // A handle is the manager behind it.
    ComputationHandle handle = &manager;
    Received().Reset();
    set_on_snc_ready(handle, OnSnc);
    set_on_imu_acc_ready(handle, OnAcc);
    set_on_imu_gyro_ready(handle, OnGyro);

    const std::vector<Stream> streams = {
        {"SNC", [](std::uint32_t t) { return SncPayload16(Snc16Pattern(), t, true); }, &CallbackLog::snc},
        {"raw accelerometer", [](std::uint32_t t) { return AccRawPayload(ImuPattern(), t); }, &CallbackLog::acc},
        {"gyroscope", [](std::uint32_t t) { return GyroPayload(ImuPattern(), t); }, &CallbackLog::gyro},
    };
    // (time in seconds, packages of each stream). Periods end with the first
    // package more than a second after the last end: at 1.5 s with 6 packages,
    // at 2.7 s with 4.
    const std::vector<std::pair<double, int>> arrivals = {{0.5, 5}, {1.5, 1}, {1.6, 3}, {2.7, 1}, {2.8, 2}};
    for (const auto& [time, count] : arrivals) {
        now = time;
        for (int i = 0; i < count; ++i) {
            for (const Stream& stream : streams) {
                Feed(handle, stream.payload(static_cast<std::uint32_t>(i)));
            }
        }
    }

    // Counts 6 then 4: mean 5, squared deviations 2, divided by ten.
    const float spread = static_cast<float>(std::sqrt(2.0 / 10.0));
    struct Expected {
        int frequency;
        float frequencyStd;
    };
    std::vector<Expected> expected(5, {0, 0.0f});
    expected.push_back({6, 0.0f});
    expected.insert(expected.end(), 3, {6, 0.0f});
    expected.push_back({4, spread});
    expected.insert(expected.end(), 2, {4, spread});

    for (const Stream& stream : streams) {
        const std::vector<RawDelivery>& deliveries = Received().*stream.received;
        ASSERT_EQ(deliveries.size(), expected.size()) << stream.name;
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(deliveries[i].frequency, expected[i].frequency) << stream.name << " delivery " << i;
            EXPECT_FLOAT_EQ(deliveries[i].frequencyStd, expected[i].frequencyStd) << stream.name << " delivery " << i;
        }
    }
    EXPECT_NEAR(spread, 0.4472f, 0.0001f);
}

} // namespace
