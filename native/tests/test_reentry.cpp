// Calls into a handle from inside its own callbacks: reading operations answer
// truly, changing ones are refused with an error line, and the handle goes on
// working afterwards.

#include "CInterfaceRecorder.h"
#include "PayloadBuilders.h"
#include "TempFolder.h"
#include "compute_bridge.h"

#include "Computation/ComputationManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Tolva::Computation;
using namespace Tolva::Computation::Testing;

namespace {

// Each test gets a folder by the name tolva_reentry_tests through the shared helper.
std::string TempFolder()
{
    return Testing::TempFolder("tolva_reentry_tests");
}

// Defaults are set opposite to the answers the tests expect (gyroNeededInside and startedInside
// true, modelInside -1, texts "unset"), so a field the callback never wrote fails its check.
struct ReentryObservations {
    ComputationHandle handle = nullptr;
    ComputationHandle otherHandle = nullptr;
    int calls = 0;
    int modelInside = -1;
    bool sncNeededInside = false;
    bool gyroNeededInside = true;
    bool recordingEnabledInside = false;
    bool startedInside = true;
    std::string jsonInside = "unset";
    std::string filledInside = "unset";
    // Thread started from inside a callback; the test or TearDown joins it.
    std::thread other;
};

ReentryObservations& Reentry()
{
    // The callbacks are plain C functions with no context argument, so they reach the shared state
    // through this function-local static.
    static ReentryObservations observations;
    return observations;
}

// Calls back into its own handle from inside a delivery, as a careless host would.
extern "C" void ReenteringSncCallback(int, const float*, size_t, int, float, const float*)
{
    ReentryObservations& seen = Reentry();
    // Counts deliveries; a nested delivery would raise this past 1.
    ++seen.calls;
    const Bytes again = SncPayload16(Snc16Pattern(1), 77, false);
    // Nested data on the same handle must not deliver a package.
    handle_data(seen.handle, again.data(), again.size());
    // Refused, so the read just after still sees the model set before the feed.
    set_model_type(seen.handle, 1);
    seen.modelInside = get_model_type(seen.handle);
    seen.sncNeededInside = is_data_needed(seen.handle, 0);
    seen.gyroNeededInside = is_data_needed(seen.handle, 3);
    seen.recordingEnabledInside = is_recording_enabled(seen.handle);
    // Refused, so the recording-enabled check outside still answers true.
    disable_recording(seen.handle);
    const int types[] = {3};
    // Refused: start_recording returns false.
    seen.startedInside = start_recording(seen.handle, "{}", types, 1, 0);
    const char* json = get_json_recording(seen.handle);
    seen.jsonInside = json ? json : "NULL";
    char* filled = fill_json_buffer(seen.handle);
    seen.filledInside = filled ? filled : "NULL";
    free_shared_buffer(filled);
    // Both callback changes are refused, so the SNC callback stays set and no gyroscope callback
    // is added.
    set_on_snc_ready(seen.handle, nullptr);
    set_on_imu_gyro_ready(seen.handle, OnGyro);
    // Ignored with a log line; the handle stays usable and TearDown deletes it.
    delete_computation(seen.handle);
}

extern "C" void CallbackStartingAnotherThread(int, const float*, size_t, int, float, const float*)
{
    ReentryObservations& seen = Reentry();
    ++seen.calls;
    std::promise<void> started;
    std::future<void> running = started.get_future();
    // The handle is captured by value and the promise is moved in, so the thread does not depend
    // on this callback's frame.
    seen.other = std::thread([handle = seen.handle, started = std::move(started)]() mutable {
        started.set_value();
        // Called while the callback may still be running; from another thread it must wait for the
        // handle and then apply.
        set_model_type(handle, 2);
    });
    // Returns only once the other thread runs, so its call usually comes while this
    // callback still holds the lock. Whichever comes first, it must wait, not be refused.
    running.wait();
}

// Hands every delivery on to another handle: calls between handles going one way.
extern "C" void ForwardingSncCallback(int, const float*, size_t, int, float, const float*)
{
    ReentryObservations& seen = Reentry();
    ++seen.calls;
    // Changes on a different handle from inside a callback go through normally.
    set_model_type(seen.otherHandle, 1);
    const Bytes forwarded = SncPayload16(Snc16Pattern(2), 5, false);
    // Delivered to the other handle, whose own SNC callback records it with stamp 5.
    handle_data(seen.otherHandle, forwarded.data(), forwarded.size());
}

class ReentryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Resets the static observations and the recorder of received packages so no state carries
        // over between tests.
        Reentry() = ReentryObservations();
        Received().Reset();
        // The same folder is passed for both folder arguments.
        Reentry().handle = create_computation(0, TempFolder().c_str(), TempFolder().c_str());
        ASSERT_NE(Reentry().handle, nullptr);
    }
    void TearDown() override
    {
        // A test that failed before its own join leaves the thread running on the handle.
        if (Reentry().other.joinable()) {
            Reentry().other.join();
        }
        // Deletes only the fixture's handle; a test that creates another deletes it itself.
        delete_computation(Reentry().handle);
    }
};

TEST_F(ReentryTest, ReadsFromACallbackAnswerTrulyAndChangesAreRefused)
{
    ComputationHandle handle = Reentry().handle;
    // A state whose true answers differ from the neutral ones (0, false, empty).
    set_model_type(handle, 2);
    set_on_snc_ready(handle, ReenteringSncCallback);

    // The C interface reports refusals on standard output, so it is captured around the feed.
    testing::internal::CaptureStdout();
    Feed(handle, SncPayload16(Snc16Pattern(), 1, false));
    const std::string log = testing::internal::GetCapturedStdout();

    ReentryObservations& seen = Reentry();
    EXPECT_EQ(seen.calls, 1) << "the nested handle_data must not deliver a package";
    EXPECT_EQ(seen.modelInside, 2) << "the model set before, not the refused change and not the neutral 0";
    EXPECT_TRUE(seen.sncNeededInside);
    EXPECT_FALSE(seen.gyroNeededInside);
    EXPECT_TRUE(seen.recordingEnabledInside) << "and the refused disable_recording left it enabled";
    EXPECT_FALSE(seen.startedInside);
    EXPECT_EQ(seen.jsonInside, "null") << "the recorder's true text before any recording";
    EXPECT_EQ(seen.filledInside, "null");

    // Each refused change logs a line naming its ComputationManager method.
    for (const char* refused : {"HandleData", "SetModel", "DisableRecording", "StartRecording",
                                "SetOnSncPackageReadyCallBack", "SetImuGyroPackageReadyCallBack"}) {
        EXPECT_NE(log.find(std::string("ComputationManager::") + refused + " called from inside a callback"),
                  std::string::npos)
            << refused << " in:" << log;
    }
    // The delete is refused by the C layer itself, with its own wording.
    EXPECT_NE(log.find("delete_computation called from inside a callback of the same handle; ignored"),
              std::string::npos)
        << log;

    // Nothing the callback asked for happened, and the handle works normally after it.
    EXPECT_EQ(get_model_type(handle), 2);
    EXPECT_TRUE(is_recording_enabled(handle));
    EXPECT_FALSE(is_data_needed(handle, 3)) << "the gyroscope callback was not registered";
    // After the callback, feeding works, and the ReenteringSncCallback stays registered because
    // its own unregister was refused.
    Feed(handle, SncPayload16(Snc16Pattern(), 2, false));
    EXPECT_EQ(seen.calls, 2) << "the SNC callback is still registered";
    // Changing the callback from outside is accepted; only the new OnSnc recorder sees the next
    // package.
    set_on_snc_ready(handle, OnSnc);
    Feed(handle, SncPayload16(Snc16Pattern(), 3, false));
    EXPECT_EQ(Received().snc.size(), 1u);
    // Changes outside a callback take effect again.
    set_model_type(handle, 1);
    EXPECT_EQ(get_model_type(handle), 1);
}

TEST_F(ReentryTest, AnotherThreadWaitsForTheLockInsteadOfBeingRefused)
{
    ComputationHandle handle = Reentry().handle;
    set_on_snc_ready(handle, CallbackStartingAnotherThread);
    // The feed returns once the callback has returned; the other thread's change may still be
    // waiting.
    Feed(handle, SncPayload16(Snc16Pattern(), 1, false));
    ASSERT_EQ(Reentry().calls, 1);
    // After the join the waiting call has run, so the model is 2.
    Reentry().other.join();
    EXPECT_EQ(get_model_type(handle), 2);
}

TEST_F(ReentryTest, ACallbackChangesAnotherHandleNormally)
{
    ComputationHandle handle = Reentry().handle;
    const ComputationHandle other = create_computation(1, TempFolder().c_str(), TempFolder().c_str());
    ASSERT_NE(other, nullptr);
    Reentry().otherHandle = other;
    set_on_snc_ready(other, OnSnc);
    set_on_snc_ready(handle, ForwardingSncCallback);

    Feed(handle, SncPayload16(Snc16Pattern(), 1, false));
    EXPECT_EQ(Reentry().calls, 1);
    // The forwarded change and package both reach the other handle.
    EXPECT_EQ(get_model_type(other), 1) << "the other handle's change was refused";
    ASSERT_EQ(Received().snc.size(), 1u) << "the other handle's own callback did not fire";
    EXPECT_EQ(Received().snc[0].timestamp, 5);
    // Deleted here because the fixture deletes only its own handle.
    delete_computation(other);
}

// The class interface: a known state, then every reading operation asked from
// inside a callback and every changing one refused there.
class ManagerReentryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Errors from the manager go to the sink and are collected in errors instead of being
        // printed.
        logger = std::make_shared<Logger>("test", Logger::Error);
        logger->SetSink([this](const std::string& text) { errors.push_back(text); });
        manager = std::make_unique<ComputationManager>(0, TempFolder(), TempFolder(), logger,
                                                       std::make_shared<Configuration>(logger));
        // A state whose answers differ from neutral ones, so a read answered wrongly from the
        // callback would show.
        manager->SetModel(ModelType::PressureEvaluation);
        manager->SetHand(HandType::Right);
        // Three IndexTap embeddings of the current model and hand: progress 3/15.
        manager->SetCalibration("{\"Gestures\": {\"PressureEvaluation\": {\"Right\": {\"Embeddings\": {\"IndexTap\": "
                                "[[1, 2, 3, 4, 5, 6], [1, 2, 3, 4, 5, 6], [1, 2, 3, 4, 5, 6]]}}}}}");
        manager->CalibrateGesture(GestureType::IndexTap);
        manager->SetIsGestureCalibrationEnabled(true);
        manager->SetIsPressureCalibrationEnabled(true);
        ASSERT_TRUE(manager->StartRecording("{\"k\": 1}", {RecordingDataType::Snc1}, 0));
        // Cleared so only lines logged from the callback are counted.
        errors.clear();
    }

    // Runs `inside` from a gyroscope callback during one payload.
    void FromCallback(const std::function<void()>& inside)
    {
        int deliveries = 0;
        // A gyroscope callback runs inside, so inside() runs while the manager is delivering.
        manager->SetImuGyroPackageReadyCallBack([&](ImuRawPackageData&) {
            ++deliveries;
            inside();
        });
        manager->HandleData(GyroPayload(ImuPattern(), 1));
        // Makes sure inside() actually ran exactly once before the caller checks its effects.
        ASSERT_EQ(deliveries, 1);
    }

    std::shared_ptr<Logger> logger;
    std::vector<std::string> errors;
    std::unique_ptr<ComputationManager> manager;
};

TEST_F(ManagerReentryTest, ReadingOperationsAnswerTrulyFromACallback)
{
    struct Read {
        const char* name;
        std::function<std::string(ComputationManager&)> ask;
        std::string expected;
    };
    const std::vector<Read> reads = {
        {"GetModel", [](ComputationManager& m) { return std::to_string(m.GetModel()); }, "2"},
        {"GetHand", [](ComputationManager& m) { return ComputationManager::ToString(m.GetHand()); }, "right"},
        {"GetModelVersion", [](ComputationManager& m) { return m.GetModelVersion(); }, "NeuralClickerAlgorithem"},
        {"IsDataNeeded(Snc)", [](ComputationManager& m) { return std::to_string(m.IsDataNeeded(DataType::Snc)); },
         "1"},
        {"IsRecordingEnabled", [](ComputationManager& m) { return std::to_string(m.IsRecordingEnabled()); }, "1"},
        {"GetJsonRecording", [](ComputationManager& m) { return m.GetJsonRecording(); }, "{\"k\": 1}"},
        {"GetRecordingSize", [](ComputationManager& m) { return std::to_string(m.GetRecordingSize()); }, "9"},
        {"GetCalibrationProgress",
         [](ComputationManager& m) { return std::to_string(m.GetCalibrationProgress()); }, std::to_string(0.2f)},
        {"IsGestureCalibrationReady",
         [](ComputationManager& m) { return std::to_string(m.IsGestureCalibrationReady()); }, "0"},
        {"IsGestureCalibrationEnabled",
         [](ComputationManager& m) { return std::to_string(m.IsGestureCalibrationEnabled()); }, "1"},
        {"IsPressureCalibrationEnabled",
         [](ComputationManager& m) { return std::to_string(m.IsPressureCalibrationEnabled()); }, "1"},
        {"GetWeightEstimationNumOfWeights",
         [](ComputationManager& m) { return std::to_string(m.GetWeightEstimationNumOfWeights()); }, "4"},
        {"ParseQuaternion",
         [](ComputationManager& m) {
             ImuQuaternionPackageData record(0.0f);
             const bool parsed = m.ParseQuaternion(QuaternionPayload(QuaternionPattern(), 5), record);
             return std::to_string(parsed) + " " + std::to_string(record.timestamp);
         },
         "1 5"},
    };
    // Answers are stored and compared after the callback, so each failure message names its
    // operation.
    std::vector<std::string> inside(reads.size());
    FromCallback([&] {
        // The manager reports being inside a callback only while this lambda runs.
        EXPECT_TRUE(manager->IsInsideCallback());
        for (size_t i = 0; i < reads.size(); ++i) {
            inside[i] = reads[i].ask(*manager);
        }
    });
    EXPECT_FALSE(manager->IsInsideCallback());
    for (size_t i = 0; i < reads.size(); ++i) {
        EXPECT_EQ(inside[i], reads[i].expected) << reads[i].name << " from the callback";
        // The same read outside the callback must give the same answer.
        EXPECT_EQ(reads[i].ask(*manager), reads[i].expected) << reads[i].name << " outside";
    }
    // Reads log nothing.
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(ManagerReentryTest, ChangingOperationsAreRefusedFromACallbackAndChangeNothing)
{
    struct Change {
        const char* name;
        std::function<void(ComputationManager&)> apply;
    };
    const std::vector<Change> changes = {
        {"HandleData", [](ComputationManager& m) { m.HandleData(GyroPayload(ImuPattern(), 2)); }},
        {"SetModel", [](ComputationManager& m) { m.SetModel(ModelType::AirMouse); }},
        {"SetHand", [](ComputationManager& m) { m.SetHand(HandType::Left); }},
        {"Clear", [](ComputationManager& m) { m.Clear(); }},
        {"SetImuGyroPackageReadyCallBack", [](ComputationManager& m) { m.SetImuGyroPackageReadyCallBack({}); }},
        {"SetOnGestureReadyCallBack", [](ComputationManager& m) { m.SetOnGestureReadyCallBack({}); }},
        {"SetNavigationCallbackEnabled", [](ComputationManager& m) { m.SetNavigationCallbackEnabled(true); }},
        {"DisableRecording", [](ComputationManager& m) { m.DisableRecording(); }},
        {"StopRecording", [](ComputationManager& m) { m.StopRecording(); }},
        {"RecordEvent", [](ComputationManager& m) { m.RecordEvent(EventType::Gesture, "inside"); }},
        {"ClearGestureCalibration", [](ComputationManager& m) { m.ClearGestureCalibration(); }},
        {"DeleteLastGestureEmbedding", [](ComputationManager& m) { m.DeleteLastGestureEmbedding(); }},
        {"SetIsGestureCalibrationEnabled", [](ComputationManager& m) { m.SetIsGestureCalibrationEnabled(false); }},
        {"SetIsPressureCalibrationEnabled", [](ComputationManager& m) { m.SetIsPressureCalibrationEnabled(false); }},
        {"StartWeightEstimationRecording", [](ComputationManager& m) { m.StartWeightEstimationRecording(0); }},
        {"SetToCoolDown", [](ComputationManager& m) { m.SetToCoolDown(); }},
    };
    // Every change is attempted inside one callback; each must be refused with its own log line.
    FromCallback([&] {
        for (const Change& change : changes) {
            change.apply(*manager);
        }
    });
    // One error line per change, in the order they were tried.
    ASSERT_EQ(errors.size(), changes.size());
    for (size_t i = 0; i < changes.size(); ++i) {
        EXPECT_EQ(errors[i], std::string("ComputationManager::") + changes[i].name +
                                 " called from inside a callback of the same handle; ignored");
    }

    // The state from SetUp is unchanged: model, hand, callbacks, both calibration flags and
    // progress 0.2.
    EXPECT_EQ(manager->GetModel(), 2);
    EXPECT_EQ(manager->GetHand(), HandType::Right);
    // The refused SetNavigationCallbackEnabled left navigation data unrequested.
    EXPECT_FALSE(manager->IsDataNeeded(DataType::Navigation));
    EXPECT_TRUE(manager->IsDataNeeded(DataType::ImuGyro)) << "the gyroscope callback is still set";
    EXPECT_TRUE(manager->IsGestureCalibrationEnabled());
    EXPECT_TRUE(manager->IsPressureCalibrationEnabled());
    EXPECT_FLOAT_EQ(manager->GetCalibrationProgress(), 0.2f);
    // The refused StopRecording left the recording running, so this stop succeeds.
    EXPECT_TRUE(manager->StopRecording()) << "the recording still ran";
    // The refused RecordEvent added nothing, and the recording of Snc1 got no SNC data, so data is
    // empty.
    EXPECT_EQ(manager->GetJsonRecording(), "{\"data\": {}, \"k\": 1}") << "no event was recorded";
}

} // namespace
