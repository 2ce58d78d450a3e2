/*
 * Drives the C interface end to end: each test creates a computation handle that writes to a
 * temporary folder, registers the four recorder callbacks, feeds byte payloads built by the
 * payload helpers through Feed, and checks what Received() recorded for each stream. LayoutCases
 * pairs every package layout with the floats and timestamp that layout must deliver. It computes
 * those floats with the scales written out here, so a change in the parser's scaling shows up as a
 * mismatch. Received() is reset in SetUp and before each layout case, so every count refers only
 * to the payloads fed since. The remaining tests cover the SNC RMS window, an unknown type byte,
 * accelerometer norm packages and a 243-byte mix of typed packages.
 */
#include "CInterfaceRecorder.h"
#include "PayloadBuilders.h"
#include "compute_bridge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

using namespace Tolva::Computation::Testing;

namespace {

// The band's scales written out here, not taken from the parser.
constexpr float Snc16Scale = 1.0f / 32768.0f;
constexpr float Snc24Scale = 1.1920930376e-07f; // float(1 / (2^23 - 1))

// Builds the folder once per process, on the first call, and creates the directory at that point;
// the returned path ends in '/'.
std::string Folder()
{
    static const std::string folder = [] {
        const auto path = std::filesystem::temp_directory_path() / "tolva_c_interface_package_tests";
        std::filesystem::create_directories(path);
        return path.string() + "/";
    }();
    return folder;
}

class CInterfacePackagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Cleared before the handle exists, so deliveries recorded by an earlier test never count
        // toward this one.
        Received().Reset();
        handle = create_computation(0, Folder().c_str(), Folder().c_str());
        ASSERT_NE(handle, nullptr);
        // The callbacks are registered right after creation and before any Feed, so every delivery
        // reaches the recorder.
        set_on_snc_ready(handle, OnSnc);
        set_on_imu_acc_ready(handle, OnAcc);
        set_on_imu_gyro_ready(handle, OnGyro);
        set_on_imu_quaternion_ready(handle, OnQuaternion);
    }

    void TearDown() override { delete_computation(handle); }

    ComputationHandle handle = nullptr;
};

enum class Stream { Snc, Acc, Gyro, Quaternion };

// Picks the recorder's list for a stream; Quaternion is handled by the default branch.
const std::vector<RawDelivery>& Deliveries(Stream stream)
{
    switch (stream) {
    case Stream::Snc:
        return Received().snc;
    case Stream::Acc:
        return Received().acc;
    case Stream::Gyro:
        return Received().gyro;
    default:
        return Received().quaternion;
    }
}

// SNC channels leave the interface one after the other; on the wire they interleave.
std::vector<float> ChannelAfterChannel(const std::vector<float>& interleaved)
{
    // Interleaved index k belongs to channel k % 3 at position k / 3. For example, a0 b0 c0 a1 b1
    // c1 gives perChannel 2, and b0 (k 1) lands at 1 * 2 + 0 = 2, yielding a0 a1 b0 b1 c0 c1. The
    // input size is taken to be a multiple of 3.
    const std::size_t perChannel = interleaved.size() / 3;
    std::vector<float> out(interleaved.size());
    for (std::size_t k = 0; k < interleaved.size(); ++k)
        out[(k % 3) * perChannel + k / 3] = interleaved[k];
    return out;
}

// One package layout: the bytes to feed, the stream that should receive them, and the exact floats
// and timestamp that the delivery must carry.
struct LayoutCase {
    const char* name;
    Bytes payload;
    Stream stream;
    std::vector<float> data;
    std::uint32_t timestamp;
};

std::vector<LayoutCase> LayoutCases(std::uint32_t timestamp)
{
    std::vector<LayoutCase> cases;

    const Snc16Samples snc16 = Snc16Pattern(21);
    std::vector<float> snc16Values;
    // A raw -32768 maps to exactly -1.0f under the 1/32768 scale.
    for (std::int16_t s : snc16)
        snc16Values.push_back(static_cast<float>(s) * Snc16Scale);
    cases.push_back({"16-bit SNC", SncPayload16(snc16, timestamp, false), Stream::Snc,
                     ChannelAfterChannel(snc16Values), timestamp});
    // The variant with the type byte must decode to the same values as the plain one.
    cases.push_back({"16-bit SNC with type byte", SncPayload16(snc16, timestamp, true), Stream::Snc,
                     ChannelAfterChannel(snc16Values), timestamp});

    const Snc24Samples snc24 = Snc24Pattern(22);
    std::vector<float> snc24Values;
    for (std::int32_t s : snc24)
        snc24Values.push_back(static_cast<float>(s) * Snc24Scale);
    // The 24-bit builder takes no timestamp, so this case expects 0 whatever timestamp the loop
    // passes in.
    cases.push_back({"24-bit SNC", SncPayload24(snc24), Stream::Snc, ChannelAfterChannel(snc24Values), 0u});

    const ImuSamples imu = ImuPattern(23);
    std::vector<float> gyro;
    std::vector<float> acc;
    for (const auto& sample : imu)
        for (std::int16_t axis : sample) {
            gyro.push_back(static_cast<float>(axis) / 16.384f);
            acc.push_back(static_cast<float>(axis) / 8192.0f);
        }
    cases.push_back({"gyroscope", GyroPayload(imu, timestamp), Stream::Gyro, gyro, timestamp});
    cases.push_back({"raw accelerometer", AccRawPayload(imu, timestamp), Stream::Acc, acc, timestamp});

    const Quaternions quaternions = QuaternionPattern(24);
    // Quaternion components are the raw values divided by 100.
    std::vector<float> quaternionValues;
    for (const auto& quaternion : quaternions)
        for (std::int16_t component : quaternion)
            quaternionValues.push_back(static_cast<float>(component) / 100.0f);
    cases.push_back({"quaternion", QuaternionPayload(quaternions, timestamp), Stream::Quaternion, quaternionValues,
                     timestamp});
    return cases;
}

} // namespace

TEST_F(CInterfacePackagesTest, EveryLayoutArrivesWithExactValuesAndItsWholeTimestamp)
{
    // The timestamps cover bit 31 clear, bit 31 set alone, bit 31 set with low bits, and the
    // all-ones value.
    for (std::uint32_t timestamp : {0x00000001u, 0x7FFFFFFFu, 0x80000000u, 0x80C0FFEEu, 0xFFFFFFFFu}) {
        for (const LayoutCase& layout : LayoutCases(timestamp)) {
            Received().Reset();
            Feed(handle, layout.payload);
            // Exactly one delivery across all streams, so the package did not also reach another
            // callback.
            ASSERT_EQ(Received().RawCount(), 1u) << layout.name;
            const auto& deliveries = Deliveries(layout.stream);
            ASSERT_EQ(deliveries.size(), 1u) << layout.name;
            const RawDelivery& got = deliveries[0];
            // Bit 31 crosses as the sign bit of the int.
            EXPECT_EQ(static_cast<std::uint32_t>(got.timestamp), layout.timestamp) << layout.name;
            ASSERT_EQ(got.data.size(), layout.data.size()) << layout.name;
            // Exact equality is expected because the expected floats come from the same float
            // operations on the same raw samples.
            for (std::size_t i = 0; i < got.data.size(); ++i)
                ASSERT_EQ(got.data[i], layout.data[i]) << layout.name << " value " << i;
            // Only SNC deliveries carry RMS values.
            EXPECT_EQ(got.hasRms, layout.stream == Stream::Snc) << layout.name;
            // Quaternion deliveries must report a frequency of 0 and a frequency spread of 0.
            if (layout.stream == Stream::Quaternion) {
                EXPECT_EQ(got.frequency, 0);
                EXPECT_EQ(got.frequencyStd, 0.0f);
            }
        }
    }
}

TEST_F(CInterfacePackagesTest, SncRmsCoversTheLast180DeliveredSamplesOfEachChannel)
{
    // Every delivered value of each channel, in delivery order, so the RMS can be recomputed
    // independently.
    std::vector<float> history[3];
    // Thirteen packages of 18 samples per channel give 234 samples. The 180-sample window is full
    // after 10 packages and slides for the last 3.
    for (int package = 0; package < 13; ++package) {
        Feed(handle, SncPayload16(Snc16Pattern(package), static_cast<std::uint32_t>(package), true));
        ASSERT_EQ(Received().snc.size(), static_cast<std::size_t>(package + 1));
        const RawDelivery& got = Received().snc.back();
        ASSERT_EQ(got.rms.size(), 3u);
        for (std::size_t c = 0; c < 3; ++c) {
            // Channel c occupies data[18c, 18c + 18) because deliveries are laid out channel after
            // channel.
            history[c].insert(history[c].end(), got.data.begin() + static_cast<std::ptrdiff_t>(18 * c),
                              got.data.begin() + static_cast<std::ptrdiff_t>(18 * c + 18));
            // Until the window fills, the RMS covers every sample so far; for example, after
            // package 0 it averages 18 squares.
            const std::size_t held = std::min<std::size_t>(history[c].size(), 180);
            double squares = 0.0;
            for (std::size_t i = history[c].size() - held; i < history[c].size(); ++i)
                squares += static_cast<double>(history[c][i]) * history[c][i];
            // Compared within a few float ulps, since the sum here runs in double.
            EXPECT_FLOAT_EQ(got.rms[c], static_cast<float>(std::sqrt(squares / static_cast<double>(held))))
                << "package " << package << " channel " << c;
        }
    }
}

TEST_F(CInterfacePackagesTest, UnknownTypeByteIsLoggedAndDropsEverythingQueuedBehindIt)
{
    // A full gyroscope package with timestamp 31; its first 20 bytes form the truncated head in
    // the bad notification.
    const Bytes gyro = GyroPayload(ImuPattern(25), 31u);
    // A quaternion package, the bad byte, then the head of a gyroscope package.
    const Bytes bad = Concat({QuaternionPayload(QuaternionPattern(), 30u), Bytes{5}, Bytes(gyro.begin(), gyro.begin() + 20)});

    ::testing::internal::CaptureStdout();
    Feed(handle, bad);
    // Flushed so that the message is in the captured text before the capture ends.
    std::cout.flush();
    const std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(output, "\nHandleImu wrong package format\n");

    ASSERT_EQ(Received().quaternion.size(), 1u) << "the package cut before the bad byte is delivered";
    EXPECT_EQ(Received().quaternion[0].timestamp, 30);
    EXPECT_TRUE(Received().gyro.empty());

    // Had the gyroscope head stayed queued, these bytes would land behind it.
    Feed(handle, gyro);
    // The gyroscope package is decoded from its own first byte: timestamp 31, and a first value
    // equal to a raw -32768 under the gyroscope scale.
    ASSERT_EQ(Received().gyro.size(), 1u);
    EXPECT_EQ(Received().gyro[0].timestamp, 31);
    EXPECT_EQ(Received().gyro[0].data[0], -32768.0f / 16.384f);
}

TEST_F(CInterfacePackagesTest, AccelerometerNormPackagesReachNoCallbackAndDisturbNoOtherStream)
{
    // Norm, SNC, norm and gyroscope packages in one notification, with timestamps 1 to 4.
    Feed(handle, Concat({ImuNormPayload(NormPattern(1), 1u), SncPayload16(Snc16Pattern(), 2u, true),
                         ImuNormPayload(NormPattern(2), 3u), GyroPayload(ImuPattern(), 4u)}));
    // Two deliveries in total, so the norm packages add none.
    EXPECT_EQ(Received().RawCount(), 2u);
    ASSERT_EQ(Received().snc.size(), 1u);
    ASSERT_EQ(Received().gyro.size(), 1u);
    EXPECT_EQ(Received().snc[0].timestamp, 2);
    EXPECT_EQ(Received().gyro[0].timestamp, 4);
}

TEST_F(CInterfacePackagesTest, TypedPackagesTotalling243BytesArriveAsOne24BitSncPackage)
{
    // Four norm packages and three gyroscope packages in one notification are
    // 243 bytes, the length of a 24-bit SNC notification, and are read as one.
    Bytes mix;
    for (int i = 0; i < 4; ++i)
        mix = Concat({mix, ImuNormPayload(NormPattern(i), 1u)});
    for (int i = 0; i < 3; ++i)
        mix = Concat({mix, GyroPayload(ImuPattern(i), 2u)});
    ASSERT_EQ(mix.size(), 243u);
    Feed(handle, mix);
    EXPECT_TRUE(Received().gyro.empty());
    ASSERT_EQ(Received().snc.size(), 1u);
    // At 3 bytes per 24-bit sample, 243 bytes give 81 values, 27 per channel.
    EXPECT_EQ(Received().snc[0].data.size(), 81u);
    // The same 0 timestamp as the 24-bit layout case, not the 1 or 2 of the packages built into
    // the mix.
    EXPECT_EQ(Received().snc[0].timestamp, 0);
}
