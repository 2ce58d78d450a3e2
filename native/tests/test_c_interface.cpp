/*
 * Drives the library through its exported C functions. A fixture creates a handle over a shared
 * temporary folder before each test and deletes it after. Recorder callbacks collect every
 * delivery into Received(), which is reset before each test. Payload builders produce band
 * packages (16- and 24-bit signal, gyro, accelerometer, quaternion, norm) that are fed to the
 * handle. The tests check decoded values, scaling, timestamps, split and concatenated streams,
 * null and out-of-range arguments, which data types are needed, and the recording JSON.
 */
#include "CInterfaceRecorder.h"
#include "PayloadBuilders.h"
#include "compute_bridge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace Tolva::Computation::Testing;

namespace {

std::string TempFolder()
{
    // Built and created once on first use; the path ends with a slash, and every handle gets it as
    // both folder arguments.
    static const std::string folder = [] {
        const auto path = std::filesystem::temp_directory_path() / "tolva_c_interface_tests";
        std::filesystem::create_directories(path);
        return path.string() + "/";
    }();
    return folder;
}

class CInterfaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The recorder is shared by all tests, so it is emptied before the handle exists.
        Received().Reset();
        // Model code 0, which a new handle reads back from get_model_type.
        handle = create_computation(0, TempFolder().c_str(), TempFolder().c_str());
        // If creation fails, TearDown still runs and passes null to delete_computation, which the
        // null-handle test shows is accepted.
        ASSERT_NE(handle, nullptr);
    }

    void TearDown() override { delete_computation(handle); }

    // Installs the four raw-signal callbacks; once these are set and a package of each kind
    // arrives, data types 0, 2, 3 and 4 are reported as needed.
    void SetAllRawCallbacks()
    {
        set_on_snc_ready(handle, OnSnc);
        set_on_imu_acc_ready(handle, OnAcc);
        set_on_imu_gyro_ready(handle, OnGyro);
        set_on_imu_quaternion_ready(handle, OnQuaternion);
    }

    ComputationHandle handle = nullptr;
};

// Scaled as the band's data sheet says, computed here without the parser's constants.
float Snc16(std::int16_t sample) { return static_cast<float>(sample) * (1.0f / 32768.0f); }

TEST(CInterfaceNullHandle, EveryExportAnswersNeutrallyAndTouchesNothing)
{
    // Dummy arguments, so each export gets valid pointers and only the handle is null.
    const std::uint8_t byte = 8;
    const int types[] = {3};
    handle_data(nullptr, &byte, 1);
    set_model_type(nullptr, 1);
    EXPECT_EQ(get_model_type(nullptr), 0);
    // Covers codes on both sides of the valid range as well.
    for (int type = -1; type <= 9; ++type) {
        EXPECT_FALSE(is_data_needed(nullptr, type)) << "type " << type;
    }
    set_on_snc_ready(nullptr, OnSnc);
    set_on_imu_acc_ready(nullptr, OnAcc);
    set_on_imu_gyro_ready(nullptr, OnGyro);
    set_on_imu_quaternion_ready(nullptr, OnQuaternion);
    set_on_pressure_ready(nullptr, OnPressure);
    set_on_gesture_ready(nullptr, OnGesture);
    set_on_airmouse_button_changed(nullptr, OnButton);
    set_on_navigation_ready(nullptr, true);
    set_on_embedded_levitap_ready(nullptr, true);
    enable_recording(nullptr);
    disable_recording(nullptr);
    EXPECT_FALSE(is_recording_enabled(nullptr));
    EXPECT_FALSE(start_recording(nullptr, "{}", types, 1, 0));
    stop_recording(nullptr);
    record_pressure(nullptr, 0.5f);
    record_event(nullptr, 0, "tap");
    // Getters answer 0, false or null, and the release functions accept null.
    EXPECT_EQ(get_json_recording(nullptr), nullptr);
    EXPECT_EQ(fill_json_buffer(nullptr), nullptr);
    delete_computation(nullptr);
    free_shared_buffer(nullptr);
    free_firmware_buffer(nullptr);
}

// Refused before any text is built from the missing folder: no failure reaches
// the library's log.
TEST(CInterfaceCreate, NullFolderGivesNoHandle)
{
    ::testing::internal::CaptureStdout();
    const ComputationHandle noModel = create_computation(0, nullptr, TempFolder().c_str());
    const ComputationHandle noWritable = create_computation(0, TempFolder().c_str(), nullptr);
    const std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(noModel, nullptr);
    EXPECT_EQ(noWritable, nullptr);
    EXPECT_EQ(output, "");
}

TEST_F(CInterfaceTest, NewHandleRunsAirMouseNeedsNothingAndIsRecordingEnabled)
{
    EXPECT_EQ(get_model_type(handle), 0);
    // A new handle needs no data type until a callback or a recording asks for one.
    for (int type = 0; type <= 8; ++type) {
        EXPECT_FALSE(is_data_needed(handle, type)) << "type " << type;
    }
    EXPECT_TRUE(is_recording_enabled(handle));
    // Before any recording the JSON text is the literal null.
    EXPECT_STREQ(get_json_recording(handle), "null");
}

TEST_F(CInterfaceTest, Snc16BitPackageDeliversChannelsOneAfterTheOtherWithRms)
{
    set_on_snc_ready(handle, OnSnc);
    const Snc16Samples samples = Snc16Pattern(3);
    const std::uint32_t timestamp = 0x80000005u; // button bit set
    Feed(handle, SncPayload16(samples, timestamp, false));

    ASSERT_EQ(Received().snc.size(), 1u);
    const RawDelivery& got = Received().snc[0];
    // The delivered timestamp is the 32-bit value read as signed, so the set top bit makes it
    // negative.
    EXPECT_EQ(got.timestamp, static_cast<int>(static_cast<std::int32_t>(0x80000005u)));
    // 3 channels of 18 samples each.
    ASSERT_EQ(got.data.size(), 54u);
    for (int c = 0; c < 3; ++c) {
        double squares = 0.0;
        for (int i = 0; i < 18; ++i) {
            // The payload interleaves channels (sample i of channel c at 3i + c), while the
            // delivery groups them (at 18c + i). Channel 1, sample 2 comes from index 7 and lands
            // at index 20.
            const float expected = Snc16(samples[static_cast<size_t>(3 * i + c)]);
            EXPECT_EQ(got.data[static_cast<size_t>(18 * c + i)], expected) << "channel " << c << " sample " << i;
            squares += static_cast<double>(expected) * expected;
        }
        ASSERT_TRUE(got.hasRms);
        // One RMS per channel, taken over its 18 scaled samples.
        EXPECT_FLOAT_EQ(got.rms[static_cast<size_t>(c)], static_cast<float>(std::sqrt(squares / 18.0)));
    }
}

TEST_F(CInterfaceTest, TypedAnd24BitSncPackagesGiveTheirSampleCounts)
{
    set_on_snc_ready(handle, OnSnc);
    // The typed 16-bit form (last argument true) gives the same 54 values and carries its own
    // timestamp.
    Feed(handle, SncPayload16(Snc16Pattern(1), 42, true));
    const Snc24Samples samples24 = Snc24Pattern(2);
    Feed(handle, SncPayload24(samples24));

    ASSERT_EQ(Received().snc.size(), 2u);
    EXPECT_EQ(Received().snc[0].data.size(), 54u);
    EXPECT_EQ(Received().snc[0].timestamp, 42);
    const RawDelivery& wide = Received().snc[1];
    ASSERT_EQ(wide.data.size(), 81u);
    EXPECT_EQ(wide.timestamp, 0);
    // Sample 1 is the channel-1 value 2^23 - 1, which scales to exactly 1.
    EXPECT_EQ(wide.data[27], 1.0f);
}

TEST_F(CInterfaceTest, InertialPackagesDeliverEightXyzSamplesWithoutRms)
{
    SetAllRawCallbacks();
    const ImuSamples gyro = ImuPattern(1);
    const ImuSamples acc = ImuPattern(2);
    // Both packages arrive in one notification, and the accelerometer one has its top timestamp
    // bit set.
    Feed(handle, Concat({GyroPayload(gyro, 7), AccRawPayload(acc, 0x80000009u)}));

    ASSERT_EQ(Received().gyro.size(), 1u);
    ASSERT_EQ(Received().acc.size(), 1u);
    const RawDelivery& g = Received().gyro[0];
    const RawDelivery& a = Received().acc[0];
    ASSERT_EQ(g.data.size(), 24u);
    ASSERT_EQ(a.data.size(), 24u);
    EXPECT_FALSE(g.hasRms);
    EXPECT_FALSE(a.hasRms);
    EXPECT_EQ(g.timestamp, 7);
    EXPECT_EQ(a.timestamp, static_cast<int>(static_cast<std::int32_t>(0x80000009u)));
    // Inertial values stay sample-major (3s + axis), unlike the per-channel grouping of the signal
    // package. Gyro values are divided by 16.384 and acceleration by 8192.
    for (size_t s = 0; s < 8; ++s) {
        for (size_t axis = 0; axis < 3; ++axis) {
            EXPECT_EQ(g.data[3 * s + axis], static_cast<float>(gyro[s][axis]) / 16.384f);
            EXPECT_EQ(a.data[3 * s + axis], static_cast<float>(acc[s][axis]) / 8192.0f);
        }
    }
}

TEST_F(CInterfaceTest, QuaternionPackageHasNoStatistics)
{
    set_on_imu_quaternion_ready(handle, OnQuaternion);
    const Quaternions quaternions = QuaternionPattern(5);
    Feed(handle, QuaternionPayload(quaternions, 99));

    ASSERT_EQ(Received().quaternion.size(), 1u);
    const RawDelivery& got = Received().quaternion[0];
    // 4 quaternions of 4 components, each divided by 100.
    ASSERT_EQ(got.data.size(), 16u);
    EXPECT_EQ(got.timestamp, 99);
    // No frequency, frequency spread or RMS is filled in for quaternions.
    EXPECT_EQ(got.frequency, 0);
    EXPECT_EQ(got.frequencyStd, 0.0f);
    EXPECT_FALSE(got.hasRms);
    for (size_t q = 0; q < 4; ++q) {
        for (size_t c = 0; c < 4; ++c) {
            EXPECT_EQ(got.data[4 * q + c], static_cast<float>(quaternions[q][c]) / 100.0f);
        }
    }
}

TEST_F(CInterfaceTest, PackageSplitAcrossNotificationsIsDeliveredWhenComplete)
{
    set_on_snc_ready(handle, OnSnc);
    const Bytes typed = SncPayload16(Snc16Pattern(4), 11, true);
    // The first 60 bytes alone deliver nothing; they are held until the rest arrives.
    Feed(handle, Bytes(typed.begin(), typed.begin() + 60));
    EXPECT_TRUE(Received().snc.empty());
    Feed(handle, Bytes(typed.begin() + 60, typed.end()));
    ASSERT_EQ(Received().snc.size(), 1u);
    EXPECT_EQ(Received().snc[0].timestamp, 11);
}

TEST_F(CInterfaceTest, SeveralPackagesInOneNotificationArriveInStreamOrder)
{
    SetAllRawCallbacks();
    // The norm package comes first and has no callback here. The four packages after it still
    // arrive, in stream order and with their own timestamps.
    Feed(handle, Concat({ImuNormPayload(NormPattern(), 1), GyroPayload(ImuPattern(), 2), QuaternionPayload(QuaternionPattern(), 3),
                         SncPayload16(Snc16Pattern(), 4, true), AccRawPayload(ImuPattern(), 5)}));
    ASSERT_EQ(Received().gyro.size(), 1u);
    ASSERT_EQ(Received().quaternion.size(), 1u);
    ASSERT_EQ(Received().snc.size(), 1u);
    ASSERT_EQ(Received().acc.size(), 1u);
    EXPECT_EQ(Received().gyro[0].timestamp, 2);
    EXPECT_EQ(Received().quaternion[0].timestamp, 3);
    EXPECT_EQ(Received().snc[0].timestamp, 4);
    EXPECT_EQ(Received().acc[0].timestamp, 5);
}

TEST_F(CInterfaceTest, UnknownTypeByteKeepsEarlierPackagesAndTheNextValidOneParses)
{
    set_on_imu_quaternion_ready(handle, OnQuaternion);
    set_on_imu_gyro_ready(handle, OnGyro);
    Bytes bad = QuaternionPayload(QuaternionPattern(), 21);
    // Two trailing bytes after a complete package, the first of them a type the parser does not
    // know.
    bad.push_back(5);
    bad.push_back(0xAA);
    Feed(handle, bad);
    // The complete package before them is still delivered.
    ASSERT_EQ(Received().quaternion.size(), 1u);
    // A new valid package parses, so the unknown bytes did not stall the stream.
    Feed(handle, GyroPayload(ImuPattern(), 22));
    ASSERT_EQ(Received().gyro.size(), 1u);
    EXPECT_EQ(Received().gyro[0].timestamp, 22);
}

TEST_F(CInterfaceTest, ClearingACallbackWithNullStopsItsDeliveries)
{
    SetAllRawCallbacks();
    const Bytes all = Concat({GyroPayload(ImuPattern(), 1), AccRawPayload(ImuPattern(), 2),
                              QuaternionPayload(QuaternionPattern(), 3), SncPayload16(Snc16Pattern(), 4, true)});
    Feed(handle, all);
    EXPECT_EQ(Received().RawCount(), 4u);
    // With the four callbacks in place, these data types count as needed.
    for (int type : {0, 2, 3, 4}) {
        EXPECT_TRUE(is_data_needed(handle, type)) << "type " << type;
    }

    set_on_snc_ready(handle, nullptr);
    set_on_imu_acc_ready(handle, nullptr);
    set_on_imu_gyro_ready(handle, nullptr);
    set_on_imu_quaternion_ready(handle, nullptr);
    // Emptied so the count below shows only deliveries made after the callbacks were cleared.
    Received().Reset();
    Feed(handle, all);
    EXPECT_EQ(Received().RawCount(), 0u);
    for (int type = 0; type <= 8; ++type) {
        EXPECT_FALSE(is_data_needed(handle, type)) << "type " << type;
    }
}

TEST_F(CInterfaceTest, NullDataWithALengthDoesNothingAndKeepsPendingBytes)
{
    set_on_snc_ready(handle, OnSnc);
    const Bytes typed = SncPayload16(Snc16Pattern(), 8, true);
    Feed(handle, Bytes(typed.begin(), typed.begin() + 60));
    // A null pointer with a length is ignored, and the 60 pending bytes remain for the rest of the
    // package to complete.
    handle_data(handle, nullptr, 53);
    Feed(handle, Bytes(typed.begin() + 60, typed.end()));
    ASSERT_EQ(Received().snc.size(), 1u);
    EXPECT_EQ(Received().snc[0].timestamp, 8);
}

TEST_F(CInterfaceTest, ModelCodeOutsideTheRangeLeavesTheHandleAsItWas)
{
    // Model 1 with a gesture callback needs data type 0, which lets the loop see that the handle's
    // setup survives each refused code.
    set_model_type(handle, 1);
    set_on_gesture_ready(handle, OnGesture);
    // Codes outside the range, on both sides.
    for (int bad : {5, -1, 100}) {
        set_model_type(handle, bad);
        EXPECT_EQ(get_model_type(handle), 1) << "code " << bad;
        EXPECT_TRUE(is_data_needed(handle, 0));
    }
    // The pipeline still has its parts: payloads and a valid switch work.
    set_on_snc_ready(handle, OnSnc);
    Feed(handle, SncPayload16(Snc16Pattern(), 1, false));
    EXPECT_EQ(Received().snc.size(), 1u);
    // A valid code still switches the model afterwards.
    set_model_type(handle, 4);
    EXPECT_EQ(get_model_type(handle), 4);
}

TEST_F(CInterfaceTest, NegativeOrUnknownDataTypeIsNotNeeded)
{
    SetAllRawCallbacks();
    set_on_navigation_ready(handle, true);
    // Negative types and types above 8 are not needed, even with every callback and navigation
    // set.
    for (int type : {-1, -5, 9, 1000}) {
        EXPECT_FALSE(is_data_needed(handle, type)) << "type " << type;
    }
}

TEST_F(CInterfaceTest, StartRecordingRefusesMissingOrNegativeArguments)
{
    const int types[] = {3, 4, 5};
    // Refused: a null header, a negative count, and a null list with a positive count.
    EXPECT_FALSE(start_recording(handle, nullptr, types, 3, 0));
    EXPECT_FALSE(start_recording(handle, "{}", types, -1, 0));
    EXPECT_FALSE(start_recording(handle, "{}", nullptr, 2, 0));
    EXPECT_FALSE(is_data_needed(handle, 0)) << "a refused start records nothing";
    // Zero types: the list is not read and no recording runs.
    EXPECT_TRUE(start_recording(handle, "{}", nullptr, 0, 0));
    EXPECT_FALSE(is_data_needed(handle, 0));
    // A real list of types starts recording and makes data type 0 needed.
    EXPECT_TRUE(start_recording(handle, "{}", types, 3, 0));
    EXPECT_TRUE(is_data_needed(handle, 0));
}

TEST_F(CInterfaceTest, RecordEventWithNullNameDoesNothing)
{
    const int types[] = {3};
    ASSERT_TRUE(start_recording(handle, "{}", types, 1, 0));
    // A null name is skipped, while the named event is written into the gesture list and no empty
    // name appears.
    record_event(handle, 0, nullptr);
    record_event(handle, 0, "IndexTap");
    stop_recording(handle);
    const std::string json = get_json_recording(handle);
    EXPECT_NE(json.find("\"gesture\": [{\"name\": \"IndexTap\""), std::string::npos) << json;
    EXPECT_EQ(json.find("\"name\": \"\""), std::string::npos) << json;
}

TEST_F(CInterfaceTest, RecordingThroughTheInterfaceProducesTheDocument)
{
    const int types[] = {3, 4, 5};
    ASSERT_TRUE(start_recording(handle, "{\"user\": \"a\"}", types, 3, 0));
    // While recording, the JSON text is the header exactly as given.
    EXPECT_STREQ(get_json_recording(handle), "{\"user\": \"a\"}");
    Feed(handle, SncPayload16(Snc16Pattern(), 1, false));
    stop_recording(handle);
    const std::string json = get_json_recording(handle);
    // After stop, the document starts with the recorded data and still holds the header's field.
    EXPECT_EQ(json.rfind("{\"data\": {\"snc\": {\"1\": [", 0), 0u) << json;
    EXPECT_NE(json.find("\"user\": \"a\""), std::string::npos);

    // fill_json_buffer returns a separate copy, which the caller releases with free_shared_buffer.
    char* copy = fill_json_buffer(handle);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::string(copy), json);
    free_shared_buffer(copy);
}

TEST_F(CInterfaceTest, RecordingDisabledRefusesToStart)
{
    const int types[] = {3};
    // Disabling refuses every start until recording is enabled again.
    disable_recording(handle);
    EXPECT_FALSE(is_recording_enabled(handle));
    EXPECT_FALSE(start_recording(handle, "{}", types, 1, 0));
    enable_recording(handle);
    EXPECT_TRUE(is_recording_enabled(handle));
    EXPECT_TRUE(start_recording(handle, "{}", types, 1, 0));
}

TEST_F(CInterfaceTest, JsonOfTwoHandlesComesFromTheHandleAsked)
{
    // A second handle, with model code 1, records its own header.
    ComputationHandle other = create_computation(1, TempFolder().c_str(), TempFolder().c_str());
    const int types[] = {3};
    ASSERT_TRUE(start_recording(other, "{\"handle\": 2}", types, 1, 0));
    EXPECT_STREQ(get_json_recording(handle), "null");
    EXPECT_STREQ(get_json_recording(other), "{\"handle\": 2}");
    delete_computation(other);
}

TEST_F(CInterfaceTest, JsonStringIsPerThread)
{
    ComputationHandle other = create_computation(1, TempFolder().c_str(), TempFolder().c_str());
    const int types[] = {3};
    ASSERT_TRUE(start_recording(other, "{\"handle\": 2}", types, 1, 0));
    // This handle has not recorded, so its text is null; the pointer is checked only after the
    // other thread has run.
    const char* mine = get_json_recording(handle);
    std::string seenByOtherThread;
    std::thread thread([&] { seenByOtherThread = get_json_recording(other); });
    thread.join();
    EXPECT_EQ(seenByOtherThread, "{\"handle\": 2}");
    // The other thread's call did not replace this thread's text.
    EXPECT_STREQ(mine, "null");
    delete_computation(other);
}

TEST_F(CInterfaceTest, RecordPressureFeedsThePressureSignal)
{
    // The type code 31 in the start list is what makes data type 7 needed, and the recorded value
    // then appears as the pressure list.
    const int types[] = {31};
    ASSERT_TRUE(start_recording(handle, "{}", types, 1, 0));
    EXPECT_TRUE(is_data_needed(handle, 7));
    record_pressure(handle, 0.5f);
    stop_recording(handle);
    EXPECT_STREQ(get_json_recording(handle), "{\"data\": {\"pressure\": [0.5]}}");
}

} // namespace
