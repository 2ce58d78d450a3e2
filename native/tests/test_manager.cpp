/*
 * Tests ComputationManager through its public interface. ManagerTest builds a fresh manager on
 * every SetUp, with a logger whose sink collects error-level text. It feeds SNC and norm payloads
 * made by the payload builders and counts pipeline runs through the TensorFlow data callback. The
 * air mouse model runs once 8 norm and 16 SNC packages fill its windows; other models wait for
 * other counts. The free tests cover the static conversions and file reading, which need no
 * instance.
 */
#include "PayloadBuilders.h"

#include "Computation/ComputationManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

using namespace Tolva::Computation;
using namespace Tolva::Computation::Testing;

namespace {

// The lambda runs once per process and creates the folder. The trailing slash lets callers append
// file names such as "weights" or "file_data.bin" directly.
std::string TempFolder()
{
    static const std::string folder = [] {
        const auto path = std::filesystem::temp_directory_path() / "tolva_manager_tests";
        std::filesystem::create_directories(path);
        return path.string() + "/";
    }();
    return folder;
}

class ManagerTest : public ::testing::Test {
protected:
    // The loop in OnlyTheClearingOperationsEmptyTheWindows calls SetUp again, which replaces the
    // logger and manager; errors is emptied so each test sees only messages logged after
    // construction.
    void SetUp() override
    {
        logger = std::make_shared<Logger>("test", Logger::Error);
        logger->SetSink([this](const std::string& text) { errors.push_back(text); });
        // Device index 0, with the same temporary folder passed for both folder arguments.
        manager = std::make_unique<ComputationManager>(0, TempFolder(), TempFolder(), logger,
                                                       std::make_shared<Configuration>(logger));
        errors.clear();
    }

    // Each pipeline run bumps updates and keeps that run's outputs. Tests that never call this
    // have no consumer, and the pipeline then waits, as
    // WithoutAConsumerWindowsFillButThePipelineWaits shows.
    void CountModelUpdates()
    {
        manager->SetOnTensorFlowDataReadyCallBack([this](const std::vector<std::vector<float>>& outputs) {
            ++updates;
            lastOutputs = outputs;
        });
    }

    // Package i gets time stamp i and a pattern that varies with i, so consecutive calls give
    // distinct packages.
    void FeedSnc(int count)
    {
        for (int i = 0; i < count; ++i) {
            manager->HandleData(SncPayload16(Snc16Pattern(i), static_cast<std::uint32_t>(i), false));
        }
    }

    void FeedNorm(int count)
    {
        for (int i = 0; i < count; ++i) {
            manager->HandleData(ImuNormPayload(NormPattern(i), static_cast<std::uint32_t>(i)));
        }
    }

    std::shared_ptr<Logger> logger;
    std::vector<std::string> errors;
    std::unique_ptr<ComputationManager> manager;
    // SetUp does not reset this counter, so a test that calls SetUp again must zero it itself.
    int updates = 0;
    std::vector<std::vector<float>> lastOutputs;
};

// Model code 0 is the one ToString names "AirMouse"; its version text is the one this test pins.
TEST_F(ManagerTest, StartsWithAirMouseAndTheLeftHand)
{
    EXPECT_EQ(manager->GetModel(), 0);
    EXPECT_EQ(manager->GetHand(), HandType::Left);
    EXPECT_EQ(manager->GetModelVersion(), "BasicAlgorithemWithoutQuaternion");
    EXPECT_TRUE(errors.empty());
}

// Trace: 8 norm packages fill the norm window, 15 SNC packages leave updates at 0, and the 16th
// runs the first update. After that every payload runs exactly one more, whether it holds two
// packages or none.
TEST_F(ManagerTest, AirMouseRunsThePipelineOncePerPayloadWhenBothWindowsAreFull)
{
    CountModelUpdates();
    FeedNorm(8);
    FeedSnc(15);
    EXPECT_EQ(updates, 0) << "15 of 16 SNC packages";
    FeedSnc(1);
    EXPECT_EQ(updates, 1);
    // One notification holding two packages is still one update.
    manager->HandleData(Concat({SncPayload16(Snc16Pattern(), 1, true), SncPayload16(Snc16Pattern(), 2, true)}));
    EXPECT_EQ(updates, 2);
    // A payload that completes no package advances the frame and runs the pipeline too.
    manager->HandleData({});
    EXPECT_EQ(updates, 3);
    // No model is evaluated: nine outputs, all empty.
    ASSERT_EQ(lastOutputs.size(), 9u);
    for (const auto& output : lastOutputs) {
        EXPECT_TRUE(output.empty());
    }
}

// The 20 SNC packages all reach their own callback even with no model consumer. The windows stay
// full, so the first payload after the consumer is set updates at once.
TEST_F(ManagerTest, WithoutAConsumerWindowsFillButThePipelineWaits)
{
    int sncDelivered = 0;
    manager->SetOnSncPackageReadyCallBack([&](SncPackageData&) { ++sncDelivered; });
    FeedNorm(8);
    FeedSnc(20);
    EXPECT_EQ(sncDelivered, 20);
    // The windows are full: the first payload after a consumer appears runs an update.
    CountModelUpdates();
    EXPECT_EQ(updates, 0);
    manager->HandleData({});
    EXPECT_EQ(updates, 1);
}

TEST_F(ManagerTest, SettingTheGestureCallbackEmptiesTheWindowsEachTime)
{
    CountModelUpdates();
    FeedNorm(8);
    FeedSnc(16);
    ASSERT_EQ(updates, 1);
    // Running this twice shows the clearing repeats: each time the empty payload finds the windows
    // empty, and refilling them with 8 norm and 16 SNC packages adds exactly one update.
    for (int round = 0; round < 2; ++round) {
        manager->SetOnGestureReadyCallBack([](GestureType) {});
        manager->HandleData({});
        EXPECT_EQ(updates, 1 + round) << "round " << round << ": the windows were emptied";
        FeedNorm(8);
        FeedSnc(16);
        EXPECT_EQ(updates, 2 + round);
    }
}

// The gesture, pressure and weight setters, a hand or model change and Clear empty
// the windows; the other setters and the flags leave them full.
TEST_F(ManagerTest, OnlyTheClearingOperationsEmptyTheWindows)
{
    // clears holds the expected effect of apply: true means the windows are empty afterwards.
    struct Operation {
        std::string name;
        std::function<void(ComputationManager&)> apply;
        bool clears;
    };
    const std::vector<Operation> operations = {
        {"gesture callback", [](ComputationManager& m) { m.SetOnGestureReadyCallBack([](GestureType) {}); }, true},
        {"pressure callback", [](ComputationManager& m) { m.SetOnProportionalReadyCallBack([](float) {}); }, true},
        {"pressure callback cleared", [](ComputationManager& m) { m.SetOnProportionalReadyCallBack({}); }, true},
        {"weight callback", [](ComputationManager& m) { m.SetOnWeightReadyCallBack([](float) {}); }, true},
        {"hand", [](ComputationManager& m) { m.SetHand(HandType::Right); }, true},
        {"same model again", [](ComputationManager& m) { m.SetModel(ModelType::AirMouse); }, true},
        {"Clear", [](ComputationManager& m) { m.Clear(); }, true},
        {"button callback", [](ComputationManager& m) { m.SetOnAirMouseButtonChangedCallback([](unsigned char) {}); },
         false},
        {"SNC callback", [](ComputationManager& m) { m.SetOnSncPackageReadyCallBack([](SncPackageData&) {}); }, false},
        {"norm callback", [](ComputationManager& m) { m.SetImuAccNormPackageReadyCallBack([](ImuNormPackageData&) {}); },
         false},
        {"navigation flag", [](ComputationManager& m) { m.SetNavigationCallbackEnabled(true); }, false},
        {"Levitap flag", [](ComputationManager& m) { m.SetEmbeddedLevitapCallbackEnabled(true); }, false},
        {"model unknown", [](ComputationManager& m) { m.SetModel(static_cast<ModelType>(9)); }, false},
    };
    for (const Operation& operation : operations) {
        // Each operation starts from a new manager, so the effect of one operation cannot leak
        // into the next.
        SetUp();
        updates = 0;
        CountModelUpdates();
        FeedNorm(8);
        FeedSnc(16);
        ASSERT_EQ(updates, 1) << operation.name;
        operation.apply(*manager);
        manager->HandleData({});
        // With cleared windows the empty payload cannot run the pipeline, so the count stays at 1.
        // Otherwise it reaches 2. The unknown code 9 is rejected and leaves the windows alone,
        // while setting the current model again still clears them.
        EXPECT_EQ(updates, operation.clears ? 1 : 2) << operation.name;
    }
}

// The 36 raw accelerometer payloads with time stamps 0 to 35 run nothing; the 37th payload is the
// first to run an update.
TEST_F(ManagerTest, PressureEvaluationUpdatesOnRawAccelerometerWindows)
{
    manager->SetModel(ModelType::PressureEvaluation);
    EXPECT_EQ(manager->GetModelVersion(), "NeuralClickerAlgorithem");
    CountModelUpdates();
    for (int i = 0; i < 36; ++i) {
        manager->HandleData(AccRawPayload(ImuPattern(i), static_cast<std::uint32_t>(i)));
    }
    EXPECT_EQ(updates, 0);
    manager->HandleData(AccRawPayload(ImuPattern(), 36));
    EXPECT_EQ(updates, 1);
}

// The 24th SNC package runs the first update, and afterwards "weights" exists in the temporary
// folder passed at construction.
TEST_F(ManagerTest, WeightEvaluationUpdatesOnTwentyFourSncPackages)
{
    manager->SetModel(ModelType::WeightEvaluation);
    EXPECT_EQ(manager->GetModelVersion(), "TraningAlgorithem");
    CountModelUpdates();
    FeedSnc(23);
    EXPECT_EQ(updates, 0);
    FeedSnc(1);
    EXPECT_EQ(updates, 1);
    EXPECT_TRUE(std::filesystem::exists(TempFolder() + "weights"));
}

// GetModel reports 3, but the version text stays that of the previous model, and full windows with
// an extra payload run no update.
TEST_F(ManagerTest, EmbeddedRunsNoUpdateAndKeepsThePreviousAlgorithm)
{
    manager->SetModel(ModelType::BasicWithoutQuaternion);
    manager->SetModel(ModelType::Embedded);
    EXPECT_EQ(manager->GetModel(), 3);
    EXPECT_EQ(manager->GetModelVersion(), "BasicAlgorithemWithoutQuaternion");
    CountModelUpdates();
    FeedNorm(8);
    FeedSnc(16);
    manager->HandleData({});
    EXPECT_EQ(updates, 0);
}

// Code 7 produces exactly one error with this text, and GetModel and the version text still show
// model 2.
TEST_F(ManagerTest, AnUnknownModelCodeIsLoggedAndChangesNothing)
{
    manager->SetModel(ModelType::PressureEvaluation);
    manager->SetModel(static_cast<ModelType>(7));
    EXPECT_EQ(manager->GetModel(), 2);
    EXPECT_EQ(manager->GetModelVersion(), "NeuralClickerAlgorithem");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "SetAlgorithemMode wrong model type 7");
}

TEST_F(ManagerTest, ModelChangesKeepTheHand)
{
    manager->SetHand(HandType::Right);
    manager->SetModel(ModelType::BasicWithoutQuaternion);
    EXPECT_EQ(manager->GetHand(), HandType::Right);
}

// The callback throws on the package with time stamp 1. The error text shows the exception message
// inside the manager's prefix. A later payload is handled normally, which shows the failure does
// not stop the manager.
TEST_F(ManagerTest, AThrowingCallbackEndsThatPayloadOnlyAndLeaksNothing)
{
    int gyro = 0;
    manager->SetImuGyroPackageReadyCallBack([&](ImuRawPackageData& record) {
        ++gyro;
        if (record.timestamp == 1) {
            throw std::runtime_error("boom");
        }
    });
    // Two packages: the second is dropped with the failed payload and still released.
    manager->HandleData(Concat({GyroPayload(ImuPattern(), 1), GyroPayload(ImuPattern(), 2)}));
    EXPECT_EQ(gyro, 1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Handle DATA Tolva error boom");
    manager->HandleData(GyroPayload(ImuPattern(), 3));
    EXPECT_EQ(gyro, 2);
}

// The callback sees 8 values per package, each the raw norm divided by 16384; a raw 8192 would
// give 0.5.
TEST_F(ManagerTest, NormPackagesReachTheirCallbackOnlyThroughTheClass)
{
    std::vector<float> values;
    manager->SetImuAccNormPackageReadyCallBack([&](ImuNormPackageData& record) { values = record.values; });
    const NormValues norm = NormPattern(2);
    manager->HandleData(ImuNormPayload(norm, 5));
    ASSERT_EQ(values.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(values[i], static_cast<float>(norm[i]) / 16384.0f);
    }
}

// Before any recording the JSON text is "null", so the size is 4 + 1 = 5. A second StopRecording
// with nothing running returns false.
TEST_F(ManagerTest, RecordingSizeIsTheJsonLengthPlusOne)
{
    static_assert(std::is_same_v<decltype(manager->GetRecordingSize()), std::int64_t>,
                  "a recording past 2 GiB must not wrap where long has 32 bits");
    EXPECT_EQ(manager->GetJsonRecording(), "null");
    EXPECT_EQ(manager->GetRecordingSize(), 5);
    // The SNC value 0.25 recorded on channel index 0 appears under the key "1" of "snc", inside
    // the given document.
    ASSERT_TRUE(manager->StartRecording("{\"a\": 1}", {RecordingDataType::Snc1}, 0));
    EXPECT_EQ(manager->GetRecordingSize(), static_cast<std::int64_t>(manager->GetJsonRecording().size()) + 1);
    SncPackageData record;
    record.channels[0] = {0.25f};
    manager->RecordSnc(record);
    EXPECT_TRUE(manager->StopRecording());
    EXPECT_EQ(manager->GetJsonRecording(), "{\"a\": 1, \"data\": {\"snc\": {\"1\": [0.25]}}}");
    EXPECT_FALSE(manager->StopRecording());
}

// The enabled flag belongs to the current model and hand: it is set under AirMouse and reads false
// after switching to BasicWithoutQuaternion. CalibrateGesture without any collected windows leaves
// the progress at 0.
TEST_F(ManagerTest, CalibrationOperationsReachTheStore)
{
    EXPECT_FALSE(manager->IsGestureCalibrationReady());
    EXPECT_FALSE(manager->IsGestureCalibrationEnabled());
    manager->SetIsGestureCalibrationEnabled(true);
    EXPECT_TRUE(manager->IsGestureCalibrationEnabled());
    manager->SetModel(ModelType::BasicWithoutQuaternion);
    EXPECT_FALSE(manager->IsGestureCalibrationEnabled()) << "each model and hand has its own calibration";
    EXPECT_EQ(manager->GetCalibrationProgress(), 0.0f);
    manager->CalibrateGesture(GestureType::IndexTap);
    EXPECT_EQ(manager->GetCalibrationProgress(), 0.0f);

    EXPECT_FALSE(manager->IsPressureCalibrationEnabled());
    manager->SetIsPressureCalibrationEnabled(true);
    EXPECT_TRUE(manager->IsPressureCalibrationEnabled());

    std::vector<std::string> documents;
    manager->SetOnCalibrationFinishedCallback([&](const std::string& text) { documents.push_back(text); });
    // Entering a calibration mode with nothing collected restores the default scale and bias.
    manager->SetProportionalCalibrationMode(1);
    ASSERT_EQ(documents.size(), 1u);
    // The bias -0.3 is stored as a float and printed at double precision, hence the long digits.
    EXPECT_NE(documents[0].find("\"Pressure\": {\"Bias\": -0.30000001192092896, \"Scale\": 2.5}"), std::string::npos)
        << documents[0];
}

// SetCalibration reads scale 2 and bias -0.5 silently. The later mode change, with empty
// collections, still reports the default scale 2.5.
TEST_F(ManagerTest, SetCalibrationReadsADocument)
{
    manager->SetIsPressureCalibrationEnabled(true);
    std::vector<std::string> documents;
    manager->SetOnCalibrationFinishedCallback([&](const std::string& text) { documents.push_back(text); });
    manager->SetCalibration("{\"Pressure\": {\"Scale\": 2, \"Bias\": -0.5}}");
    EXPECT_TRUE(documents.empty()) << "reading fires no callback";
    manager->SetProportionalCalibrationMode(2);
    ASSERT_EQ(documents.size(), 1u);
    // The defaults come back because both collections were empty.
    EXPECT_NE(documents[0].find("\"Scale\": 2.5"), std::string::npos);
}

// Four weights can be recorded, with indices 0 to 3. Starting a recording makes SNC data needed
// and stopping it does not. Training on the two SNC packages fed here returns -1.
TEST_F(ManagerTest, WeightEstimationOperations)
{
    EXPECT_EQ(manager->GetWeightEstimationNumOfWeights(), 4);
    EXPECT_TRUE(manager->StartWeightEstimationRecording(0));
    EXPECT_TRUE(manager->IsDataNeeded(DataType::Snc)) << "a weight recording takes SNC data";
    FeedSnc(2);
    manager->StopWeightEstimationRecording();
    EXPECT_FALSE(manager->IsDataNeeded(DataType::Snc)) << "the weight recording stopped";
    EXPECT_EQ(manager->TrainWeightEstimation(), -1.0f) << "36 samples are too short to train";
    EXPECT_FALSE(manager->StartWeightEstimationRecording(4)) << "only weights 0 to 3 have recordings";
}

// The time stamp 17 comes back unchanged, and each quaternion value is the raw value divided by
// 100.
TEST_F(ManagerTest, ParseQuaternionDecodesWithoutTouchingTheWindows)
{
    ImuQuaternionPackageData record(0.0f);
    const Quaternions quaternions = QuaternionPattern(1);
    ASSERT_TRUE(manager->ParseQuaternion(QuaternionPayload(quaternions, 17), record));
    EXPECT_EQ(record.timestamp, 17u);
    EXPECT_EQ(record.quaternions[3][2], static_cast<float>(quaternions[3][2]) / 100.0f);
}

TEST_F(ManagerTest, ParseQuaternionRefusesAnyOtherLengthAndLeavesTheRecord)
{
    const Bytes whole = QuaternionPayload(QuaternionPattern(1), 17);
    // The lengths tried are empty, one byte short and one byte long. Each must be refused with the
    // record untouched and exactly one error, so errors is cleared on every pass.
    for (const std::size_t length : {std::size_t{0}, whole.size() - 1, whole.size() + 1}) {
        Bytes bytes = whole;
        bytes.resize(length, 0);
        ImuQuaternionPackageData record(0.0f);
        record.timestamp = 99;
        record.quaternions[3][2] = 0.5f;
        errors.clear();
        EXPECT_FALSE(manager->ParseQuaternion(bytes, record)) << length << " bytes";
        EXPECT_EQ(record.timestamp, 99u) << length << " bytes";
        EXPECT_EQ(record.quaternions[3][2], 0.5f) << length << " bytes";
        EXPECT_EQ(errors, std::vector<std::string>{"Wrong imu quaternion package size\n"}) << length << " bytes";
    }
}

TEST_F(ManagerTest, PrintSncTimerWritesNothing)
{
    auto debugLogger = std::make_shared<Logger>("test", Logger::Debug);
    std::vector<std::string> texts;
    // The sink is attached after construction, so any construction message is missed and only
    // PrintSncTimer output is caught.
    ComputationManager verbose(1, TempFolder(), TempFolder(), debugLogger, std::make_shared<Configuration>(debugLogger));
    debugLogger->SetSink([&](const std::string& text) { texts.push_back(text); });
    verbose.PrintSncTimer();
    EXPECT_TRUE(texts.empty());
}

TEST_F(ManagerTest, ConstructionLogsTheDeviceIndexAtDebug)
{
    auto debugLogger = std::make_shared<Logger>("test", Logger::Debug);
    std::vector<std::string> texts;
    // The sink is attached before construction so that the constructor's Debug message is caught.
    // The expected text has no space between the index and the name.
    debugLogger->SetSink([&](const std::string& text) { texts.push_back(text); });
    ComputationManager verbose(7, TempFolder(), TempFolder(), debugLogger, std::make_shared<Configuration>(debugLogger));
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], "Device 7ComputationManager::impl\n");
}

TEST(ManagerFiles, GetFileDataReadsWholeFilesAndGivesEmptyTextOtherwise)
{
    const std::string path = TempFolder() + "file_data.bin";
    // The embedded NUL and newline show the file is read as binary and in full rather than as one
    // C string or line. A missing file gives empty text.
    const std::string content("a\0b\nc", 5);
    std::ofstream(path, std::ios::binary) << content;
    EXPECT_EQ(ComputationManager::GetFileData(path), content);
    EXPECT_EQ(ComputationManager::GetFileData(TempFolder() + "missing"), "");
}

TEST(ManagerConversions, ModelHandAndQualityTexts)
{
    const std::vector<std::pair<int, std::string>> models = {
        {0, "AirMouse"}, {1, "BasicWithoutQuaternion"}, {2, "PressureEvaluation"}, {3, "None"}, {4, "None"}, {9, "None"}};
    for (const auto& [code, text] : models) {
        EXPECT_EQ(ComputationManager::ToString(static_cast<ModelType>(code)), text) << code;
    }
    EXPECT_EQ(ComputationManager::ToString(HandType::Left), "left");
    EXPECT_EQ(ComputationManager::ToString(HandType::Right), "right");
    EXPECT_EQ(ComputationManager::ToString(static_cast<HandType>(2)), "None");
    const std::vector<std::string> qualities = {"Good", "Too long", "Too weak", "Too strong", "Bad"};
    for (int code = 0; code < 5; ++code) {
        EXPECT_EQ(ComputationManager::ToString(static_cast<WindowQualityType>(code)), qualities[code]);
    }
}

TEST(ManagerConversions, GestureTextsAndTests)
{
    const std::vector<std::string> names = {"None",           "MiddleTap",       "IndexTap",  "Thumb",
                                            "Snap",           "Bloom",           "PinkyTap",  "Twist",
                                            "DoubleIndexTap", "DoubleMiddleTap", "SwipeLeft", "SwipeRight",
                                            "LongPress",      "Fitting",         "Pinching"};
    // Codes 0 to 14 name a gesture, and 15 and -1 give "None". IsGesture still holds for codes 1
    // to 16, and IsBasicGesture only for 1 to 3.
    for (int code = 0; code < 15; ++code) {
        EXPECT_EQ(ComputationManager::ToString(static_cast<GestureType>(code)), names[code]);
    }
    EXPECT_EQ(ComputationManager::ToString(static_cast<GestureType>(15)), "None");
    EXPECT_EQ(ComputationManager::ToString(static_cast<GestureType>(-1)), "None");
    for (int code = -1; code <= 18; ++code) {
        const auto gesture = static_cast<GestureType>(code);
        EXPECT_EQ(ComputationManager::IsGesture(gesture), code >= 1 && code <= 16) << code;
        EXPECT_EQ(ComputationManager::IsBasicGesture(gesture), code >= 1 && code <= 3) << code;
    }
    EXPECT_EQ(ComputationManager::FromString("MiddleTap"), GestureType::MiddleTap);
    EXPECT_EQ(ComputationManager::FromString("IndexTap"), GestureType::IndexTap);
    EXPECT_EQ(ComputationManager::FromString("Thumb"), GestureType::Thumb);
    EXPECT_EQ(ComputationManager::FromString("Twist"), GestureType::Twist);
    EXPECT_EQ(ComputationManager::FromString("DoubleMiddleTap"), GestureType::DoubleMiddleTap);
    // FromString maps only the five names above. It is case-sensitive, rejects trailing spaces,
    // and returns None for known names outside those five.
    for (const char* other : {"Snap", "indextap", "DoubleIndexTap", "", "IndexTap "}) {
        EXPECT_EQ(ComputationManager::FromString(other), GestureType::None) << other;
    }
}

TEST(ManagerConversions, RecordingSignalTexts)
{
    // Codes 0 to 26 are three groups of nine labels, one group each for SNC, accelerometer and
    // gyroscope, that differ only in the app time stamp label. Then come button, fsr, the two
    // neural outputs and pressure. Codes 32 and -1 give lowercase "none".
    const std::vector<std::string> texts = {
        "timeStamp",   "snc_app_ts",  "button",      "1",          "2",           "3",           "1_no_factor",
        "2_no_factor", "3_no_factor", "timeStamp",   "acc_app_ts", "button",      "1",           "2",
        "3",           "1_no_factor", "2_no_factor", "3_no_factor", "timeStamp",  "gyro_app_ts", "button",
        "1",           "2",           "3",           "1_no_factor", "2_no_factor", "3_no_factor", "button",
        "fsr",         "neural_output_snc_a",        "neural_output_snc_b",       "pressure"};
    ASSERT_EQ(texts.size(), 32u);
    for (int code = 0; code < 32; ++code) {
        EXPECT_EQ(ComputationManager::ToString(static_cast<RecordingDataType>(code)), texts[code]) << code;
    }
    EXPECT_EQ(ComputationManager::ToString(static_cast<RecordingDataType>(32)), "none");
    EXPECT_EQ(ComputationManager::ToString(static_cast<RecordingDataType>(-1)), "none");
}

} // namespace
