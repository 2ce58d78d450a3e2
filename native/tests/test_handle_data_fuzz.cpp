/*
 * Fuzzes the C bridge's handle_data with a seeded source of random payloads. It checks that
 * nothing crashes, that recording and JSON export still work afterwards, and that every delivered
 * package has its full size. A second test splits each kind of valid package at every byte and
 * feeds the two halves in turn, checking that a delivery happens only once the whole package has
 * arrived. Both tests reset the shared callback log first and register its recording callbacks.
 */
#include "CInterfaceRecorder.h"
#include "PayloadBuilders.h"
#include "compute_bridge.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

using namespace Tolva::Computation::Testing;

namespace {

// Created once and reused by both tests; unlike the other file's fresh folders it is never
// emptied.
std::string TempFolder()
{
    static const std::string folder = [] {
        const auto path = std::filesystem::temp_directory_path() / "tolva_fuzz_tests";
        std::filesystem::create_directories(path);
        return path.string() + "/";
    }();
    return folder;
}

// Random notifications: noise, valid packages, truncated and corrupted ones, and
// mixes of them, as a misbehaving band or a lossy link might send.
class PayloadSource {
public:
    explicit PayloadSource(unsigned seed) : m_random(seed) {}

    // Picks one of six cases with equal chance: raw noise of 0 to 300 bytes, a valid package, a
    // truncated one, one with a byte overwritten, a run of one to four parts, or a valid package
    // behind one random leading byte.
    Bytes Next()
    {
        switch (Pick(0, 5)) {
        case 0: return Noise(Pick(0, 300));
        case 1: return Valid();
        // Pick is inclusive, so the cut length may be 0 or the whole package.
        case 2: {
            Bytes package = Valid();
            package.resize(static_cast<size_t>(Pick(0, static_cast<int>(package.size()))));
            return package;
        }
        // The new byte may equal the old one, so this case sometimes yields an intact package.
        case 3: {
            Bytes package = Valid();
            package[static_cast<size_t>(Pick(0, static_cast<int>(package.size()) - 1))] =
                static_cast<std::uint8_t>(Pick(0, 255));
            return package;
        }
        // Each part is noise of 1 to 20 bytes with one chance in four, else a valid package, so
        // several whole packages often arrive in one notification.
        case 4: {
            Bytes mix;
            for (int i = Pick(1, 4); i > 0; --i) {
                const Bytes part = Pick(0, 3) == 0 ? Noise(Pick(1, 20)) : Valid();
                mix.insert(mix.end(), part.begin(), part.end());
            }
            return mix;
        }
        default: {
            Bytes package = Valid();
            package.insert(package.begin(), static_cast<std::uint8_t>(Pick(0, 255)));
            return package;
        }
        }
    }

    // Both bounds are inclusive, as std::uniform_int_distribution defines them.
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }

private:
    Bytes Noise(int length)
    {
        Bytes bytes(static_cast<size_t>(length));
        for (std::uint8_t& byte : bytes) {
            byte = static_cast<std::uint8_t>(Pick(0, 255));
        }
        return bytes;
    }

    // One of seven package kinds, each filled from a random pattern seed and a random timestamp.
    Bytes Valid()
    {
        const int seed = Pick(0, 1000);
        const auto timestamp = static_cast<std::uint32_t>(m_random());
        switch (Pick(0, 6)) {
        case 0: return SncPayload16(Snc16Pattern(seed), timestamp, false);
        case 1: return SncPayload16(Snc16Pattern(seed), timestamp, true);
        case 2: return SncPayload24(Snc24Pattern(seed));
        case 3: return ImuNormPayload(NormPattern(seed), timestamp);
        case 4: return GyroPayload(ImuPattern(seed), timestamp);
        case 5: return AccRawPayload(ImuPattern(seed), timestamp);
        default: return QuaternionPayload(QuaternionPattern(seed), timestamp);
        }
    }

    std::mt19937 m_random;
};

// Registers every callback and starts a recording, then feeds 20000 payloads; the model type
// changes every 2500 payloads and may be -1 or 5, codes the pipeline refuses.
TEST(HandleDataFuzz, RandomAndTruncatedPayloadsNeverCrashAndDeliverOnlyWholePackages)
{
    Received().Reset();
    ComputationHandle handle = create_computation(0, TempFolder().c_str(), TempFolder().c_str());
    ASSERT_NE(handle, nullptr);
    set_on_snc_ready(handle, OnSnc);
    set_on_imu_acc_ready(handle, OnAcc);
    set_on_imu_gyro_ready(handle, OnGyro);
    set_on_imu_quaternion_ready(handle, OnQuaternion);
    set_on_pressure_ready(handle, OnPressure);
    set_on_gesture_ready(handle, OnGesture);
    set_on_airmouse_button_changed(handle, OnButton);
    set_on_navigation_ready(handle, true);
    set_on_embedded_levitap_ready(handle, true);
    const int types[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 20, 27, 31};
    ASSERT_TRUE(start_recording(handle, "{\"fuzz\": true}", types, 14, 0));

    // A fixed seed makes every run feed the same payloads, so a failure can be reproduced.
    PayloadSource source(20261214u);
    for (int i = 0; i < 20000; ++i) {
        if (i % 2500 == 0) {
            set_model_type(handle, source.Pick(-1, 5));
        }
        const Bytes payload = source.Next();
        handle_data(handle, payload.data(), payload.size());
        if (i % 5000 == 4999) {
            // Also the empty payload and a null pointer with no bytes.
            handle_data(handle, nullptr, 0);
            handle_data(handle, payload.data(), 0);
        }
    }
    stop_recording(handle);
    char* json = fill_json_buffer(handle);
    ASSERT_NE(json, nullptr);
    EXPECT_EQ(json[0], '{');
    free_shared_buffer(json);

    const CallbackLog& got = Received();
    // Corrupted and noisy input must not stop valid packages from coming through, so more than
    // 1000 deliveries are expected.
    EXPECT_GT(got.RawCount(), 1000u) << "valid packages among the noise are still delivered";
    for (const RawDelivery& snc : got.snc) {
        ASSERT_TRUE(snc.data.size() == 54 || snc.data.size() == 81) << snc.data.size();
        ASSERT_TRUE(snc.hasRms);
    }
    for (const RawDelivery& imu : got.gyro) {
        ASSERT_EQ(imu.data.size(), 24u);
    }
    for (const RawDelivery& imu : got.acc) {
        ASSERT_EQ(imu.data.size(), 24u);
    }
    for (const RawDelivery& quaternion : got.quaternion) {
        ASSERT_EQ(quaternion.data.size(), 16u);
    }
    delete_computation(handle);
}

TEST(HandleDataFuzz, EveryPrefixOfEveryPackageIsHeldUntilTheRestArrives)
{
    Received().Reset();
    ComputationHandle handle = create_computation(0, TempFolder().c_str(), TempFolder().c_str());
    set_on_snc_ready(handle, OnSnc);
    set_on_imu_acc_ready(handle, OnAcc);
    set_on_imu_gyro_ready(handle, OnGyro);
    set_on_imu_quaternion_ready(handle, OnQuaternion);
    const std::vector<Bytes> packages = {SncPayload16(Snc16Pattern(), 1, true), GyroPayload(ImuPattern(), 2),
                                         AccRawPayload(ImuPattern(), 3), QuaternionPayload(QuaternionPattern(), 4),
                                         ImuNormPayload(NormPattern(), 5)};
    size_t expected = 0;
    for (const Bytes& package : packages) {
        // Cuts run from 1 to size-1, so both halves are non-empty.
        for (size_t cut = 1; cut < package.size(); ++cut) {
            // 112 bytes queued alone would be read as an untyped SNC package, by design.
            if (cut == 112) {
                continue;
            }
            handle_data(handle, package.data(), cut);
            handle_data(handle, package.data() + cut, package.size() - cut);
            // A package starting with byte 1 is expected to give no raw delivery; every other kind
            // must add exactly one once its second half arrives.
            if (package[0] != 1) {
                ++expected;
            }
            ASSERT_EQ(Received().RawCount(), expected) << "type " << int(package[0]) << " cut at " << cut;
        }
    }
    delete_computation(handle);
}

} // namespace
