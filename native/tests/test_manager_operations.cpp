// The manager's class interface beyond its core: gesture calibration, the
// calibration callbacks, the cool-down of the recogniser and recording.

#include "PayloadBuilders.h"
#include "TempFolder.h"

#include "Computation/Algorithems/TrainingAlgorithem.h"
#include "Computation/ComputationManager.h"
#include "Computation/HandInterfaceRecognition.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace Tolva::Computation;
using namespace Tolva::Computation::Testing;

namespace {

std::string TempFolder()
{
    return Testing::TempFolder("tolva_manager_operations_tests");
}

// `count` copies of one six-value embedding, as the calibration document writes them.
std::string Embeddings(int count)
{
    // Entries after the first are preceded by ", ", so a count of 2 gives "[[1, 2, 3, 4, 5, 6],
    // [1, 2, 3, 4, 5, 6]]" and a count of 0 gives "[]".
    std::string list = "[";
    for (int i = 0; i < count; ++i) {
        list += (i == 0 ? "" : ", ");
        list += "[1, 2, 3, 4, 5, 6]";
    }
    return list + "]";
}

// A calibration of one model and hand with the given counts of MiddleTap,
// IndexTap and Thumb embeddings.
std::string HandCalibration(int middle, int index, int thumb)
{
    // The input lists MiddleTap, IndexTap, Thumb in that order, but the document the manager hands
    // back begins with IndexTap, so tests must not expect this input order in its output.
    return "{\"Embeddings\": {\"MiddleTap\": " + Embeddings(middle) + ", \"IndexTap\": " + Embeddings(index) +
           ", \"Thumb\": " + Embeddings(thumb) + "}}";
}

// Opens the pipeline, and through it the recorder that the manager shares with it.
class OpenManager : public ComputationManager {
public:
    using ComputationManager::ComputationManager;
    using ComputationManager::GetHandInterfaceRecognition;
};

// Stands behind the weight estimation's empty training hook: every training round
// adds `step` to the result the rounds share, and counts what it was given.
class SteppedTraining : public TrainingAlgorithem {
public:
    // The one folder serves as both folder arguments of the base algorithm.
    SteppedTraining(const std::string& folder, std::shared_ptr<Logger> logger, float step)
        : TrainingAlgorithem(folder, folder, std::move(logger), 24), m_step(step)
    {
    }

    // Each call counts a round, keeps the length of the "snc1" input and the "y" labels it was
    // last given, and adds the step to the shared result; at() throws if either key is absent.
    // With a step of 0.25, ten rounds take the result from 0 to 2.5.
    void Train(const std::map<std::string, std::vector<float>>& inputs, const std::map<std::string, std::vector<int>>&,
               float& result) override
    {
        ++rounds;
        windowSamples = inputs.at("snc1").size();
        labels = inputs.at("y");
        result += m_step;
    }

    // Number of Train calls; the training test expects ten when a window set exists and none when
    // a weight is short.
    int rounds = 0;
    // Length of the last "snc1" input, checked against 24 × 648 samples.
    std::size_t windowSamples = 0;
    std::vector<float> labels;

private:
    // May be negative: a step of -0.75 over ten rounds gives -7.5.
    float m_step;
};

// Each test gets a fresh manager; the loop tests call SetUp again, which replaces the logger, the
// sink and the manager, so one iteration's state never reaches the next.
class ManagerOperationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        logger = std::make_shared<Logger>("test", Logger::Error);
        // The sink gathers every line logged at Error level or above, so an empty list means the
        // manager reported no error.
        logger->SetSink([this](const std::string& text) { lines.push_back(text); });
        manager = std::make_unique<OpenManager>(0, TempFolder(), TempFolder(), logger,
                                                std::make_shared<Configuration>(logger));
        // Cleared after construction so that only lines logged by the test's own calls count.
        lines.clear();
    }

    // AirMouse: left hand ready (15 of each), right hand with 4, 5 and 6; the
    // model BasicWithoutQuaternion's left hand with 2 IndexTap embeddings.
    void LoadCalibration()
    {
        // Progress is the count over 15, so the left AirMouse hand reads 1.0 for each gesture, the
        // right hand's IndexTap 5/15, and BasicWithoutQuaternion's left IndexTap 2/15.
        manager->SetCalibration("{\"Gestures\": {\"AirMouse\": {\"Left\": " + HandCalibration(15, 15, 15) +
                                ", \"Right\": " + HandCalibration(4, 5, 6) +
                                "}, \"BasicWithoutQuaternion\": {\"Left\": " + HandCalibration(0, 2, 0) + "}}}");
    }

    // Progress refers to the gesture just chosen for the current model and hand, so choosing it
    // first is what makes the reading mean that gesture.
    float Progress(GestureType gesture)
    {
        manager->CalibrateGesture(gesture);
        return manager->GetCalibrationProgress();
    }

    std::shared_ptr<Logger> logger;
    std::vector<std::string> lines;
    std::unique_ptr<OpenManager> manager;
};

TEST_F(ManagerOperationsTest, ClearingOneGestureEmptiesOnlyItAndLeavesReadinessAlone)
{
    LoadCalibration();
    ASSERT_TRUE(manager->IsGestureCalibrationReady());
    ASSERT_FLOAT_EQ(Progress(GestureType::IndexTap), 1.0f);

    manager->ClearGestureCalibration(GestureType::None);
    EXPECT_FLOAT_EQ(Progress(GestureType::IndexTap), 1.0f) << "None clears nothing";

    // Only the left AirMouse IndexTap list is emptied; the other two gestures of the same hand
    // keep their 15.
    manager->ClearGestureCalibration(GestureType::IndexTap);
    EXPECT_FLOAT_EQ(Progress(GestureType::IndexTap), 0.0f);
    EXPECT_FLOAT_EQ(Progress(GestureType::MiddleTap), 1.0f);
    EXPECT_FLOAT_EQ(Progress(GestureType::Thumb), 1.0f);
    EXPECT_TRUE(manager->IsGestureCalibrationReady()) << "readiness waits for the next addition or deletion";

    manager->SetHand(HandType::Right);
    EXPECT_FLOAT_EQ(Progress(GestureType::IndexTap), 5.0f / 15.0f) << "the other hand keeps its calibration";
}

TEST_F(ManagerOperationsTest, ClearingTheWholeCalibrationStartsTheCurrentOneOver)
{
    LoadCalibration();
    manager->CalibrateGesture(GestureType::IndexTap);
    // Refining raises the target: IndexTap holds 15, so the target becomes 30, and Thumb's 15
    // embeddings then read 15/30 = 0.5.
    manager->RefineGestureCalibration();
    EXPECT_FLOAT_EQ(Progress(GestureType::Thumb), 15.0f / 30.0f) << "refining asks for 15 more than IndexTap holds";

    // Without an argument the clear reaches the current model and hand only; the right hand's 6
    // Thumb and the other model's 2 IndexTap embeddings survive.
    manager->ClearGestureCalibration();
    EXPECT_FALSE(manager->IsGestureCalibrationReady());
    for (GestureType gesture : {GestureType::MiddleTap, GestureType::IndexTap, GestureType::Thumb}) {
        EXPECT_FLOAT_EQ(Progress(gesture), 0.0f) << ComputationManager::ToString(gesture);
    }

    manager->SetHand(HandType::Right);
    EXPECT_FLOAT_EQ(Progress(GestureType::Thumb), 6.0f / 15.0f) << "the other hand";
    manager->SetHand(HandType::Left);
    manager->SetModel(ModelType::BasicWithoutQuaternion);
    EXPECT_FLOAT_EQ(Progress(GestureType::IndexTap), 2.0f / 15.0f) << "the other model";
}

TEST_F(ManagerOperationsTest, DeletingEmbeddingsReportsEachChangeDownToTheLast)
{
    LoadCalibration();
    manager->SetHand(HandType::Right);
    std::vector<std::pair<GestureType, CalibrationWindowParameters>> changes;
    manager->SetOnCalibrationChangedCallback([&](GestureType gesture, const CalibrationWindowParameters& parameters) {
        changes.emplace_back(gesture, parameters);
    });
    int finished = 0;
    manager->SetOnCalibrationFinishedCallback([&](const std::string&) { ++finished; });

    // MiddleTap on the right hand starts with 4 embeddings, which the loop below removes one at a
    // time.
    manager->CalibrateGesture(GestureType::MiddleTap);
    // Progress falls 3/15, 2/15, 1/15, 0 as remaining counts down after each deletion.
    for (int remaining = 3; remaining >= 0; --remaining) {
        manager->DeleteLastGestureEmbedding();
        EXPECT_FLOAT_EQ(manager->GetCalibrationProgress(), static_cast<float>(remaining) / 15.0f);
    }
    // A fifth deletion finds nothing to remove and still reports.
    manager->DeleteLastGestureEmbedding();
    EXPECT_FLOAT_EQ(manager->GetCalibrationProgress(), 0.0f);

    ASSERT_EQ(changes.size(), 5u);
    // Deletions carry no window: each report names the gesture and leaves every window field null
    // or zero.
    for (const auto& [gesture, parameters] : changes) {
        EXPECT_EQ(gesture, GestureType::MiddleTap);
        EXPECT_EQ(parameters.windowData, nullptr);
        EXPECT_EQ(parameters.windowQuality, static_cast<WindowQualityType>(0));
        EXPECT_EQ(parameters.localization, 0.0f);
        EXPECT_EQ(parameters.gestureEnergy, 0.0f);
    }
    // The finished callback fires only when a deletion leaves the calibration ready, which 4, 5
    // and 6 embeddings never are.
    EXPECT_EQ(finished, 0) << "the right hand's calibration is not ready";
    EXPECT_FALSE(manager->IsGestureCalibrationReady());
}

TEST_F(ManagerOperationsTest, DeletionFromAReadyCalibrationDeliversTheDocumentOnlyWhileStillReady)
{
    // Thumb starts with 16, one above the 15 needed, so exactly one deletion leaves the
    // calibration ready.
    manager->SetCalibration("{\"Gestures\": {\"AirMouse\": {\"Left\": " + HandCalibration(15, 15, 16) + "}}}");
    std::vector<std::string> documents;
    manager->SetOnCalibrationFinishedCallback([&](const std::string& text) { documents.push_back(text); });
    manager->CalibrateGesture(GestureType::Thumb);

    manager->DeleteLastGestureEmbedding();
    EXPECT_TRUE(manager->IsGestureCalibrationReady()) << "15 Thumb embeddings are still enough";
    ASSERT_EQ(documents.size(), 1u);
    // rfind with position 0 returns 0 only when the document starts with this prefix.
    EXPECT_EQ(documents[0].rfind("{\"Gestures\": {\"AirMouse\": {\"Left\": {\"Embeddings\": {\"IndexTap\": ", 0), 0u)
        << documents[0];

    manager->DeleteLastGestureEmbedding();
    EXPECT_FALSE(manager->IsGestureCalibrationReady());
    EXPECT_EQ(documents.size(), 1u) << "no document once the calibration is no longer ready";
}

TEST_F(ManagerOperationsTest, ReplacedOrClearedCalibrationCallbacksAreNotCalled)
{
    LoadCalibration();
    int first = 0;
    int second = 0;
    manager->SetOnCalibrationChangedCallback([&](GestureType, const CalibrationWindowParameters&) { ++first; });
    manager->DeleteLastGestureEmbedding();
    manager->SetOnCalibrationChangedCallback([&](GestureType, const CalibrationWindowParameters&) { ++second; });
    manager->DeleteLastGestureEmbedding();
    // An empty function replaces the callback, so the third deletion moves neither counter.
    manager->SetOnCalibrationChangedCallback({});
    manager->DeleteLastGestureEmbedding();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

// The recognisers' cool-down is theirs to define; through the manager it reaches
// the current one for every model without touching the windows or the model.
TEST_F(ManagerOperationsTest, CoolDownLeavesTheWindowsAndTheModel)
{
    // Each model runs on a fresh manager made by calling SetUp again.
    for (ModelType model : {ModelType::AirMouse, ModelType::BasicWithoutQuaternion, ModelType::PressureEvaluation,
                            ModelType::Embedded, ModelType::WeightEvaluation}) {
        SetUp();
        manager->SetModel(model);
        int updates = 0;
        manager->SetOnTensorFlowDataReadyCallBack([&](const std::vector<std::vector<float>>&) { ++updates; });
        // Forty payloads, each combining SNC, normalised IMU and raw accelerometer packages under
        // one shared timestamp, fill the windows of every model.
        for (int i = 0; i < 40; ++i) {
            const auto t = static_cast<std::uint32_t>(i);
            manager->HandleData(Concat({SncPayload16(Snc16Pattern(i), t, true), ImuNormPayload(NormPattern(i), t),
                                        AccRawPayload(ImuPattern(i), t)}));
        }
        const int before = updates;
        manager->SetToCoolDown();
        // An empty payload after the cool-down must still give exactly one more update wherever
        // earlier payloads had produced any; a model that had produced none stays at zero.
        manager->HandleData({});
        EXPECT_EQ(manager->GetModel(), static_cast<int>(model));
        EXPECT_EQ(updates, before == 0 ? 0 : before + 1)
            << ComputationManager::ToString(model) << ": the full windows still run the next update";
        EXPECT_TRUE(lines.empty()) << lines.front();
    }
}

// Weights are recorded from 16-bit SNC packages of 18 samples per channel: 36 of
// them hold one 648-sample training window. Training runs ten rounds that share one
// result starting at 0; the library's own hook leaves it there.
TEST_F(ManagerOperationsTest, TrainingReturnsTheResultOfTheTrainingRounds)
{
    // packages holds the count of SNC packages recorded for each of the four weights; hook chooses
    // whether SteppedTraining replaces the library's training hook.
    struct Case {
        const char* name;
        int packages[4];
        bool hook;
        float step;
        float expected;
        int rounds;
    };
    // Weight 3 at 35 packages falls one package short of a window, so training never runs and the
    // result is -1 rather than the shared 0.
    const Case cases[] = {
        {"one window per weight, the library's empty hook", {36, 36, 36, 36}, false, 0.0f, 0.0f, 0},
        {"longer recordings, a hook adding 0.25 a round", {40, 37, 36, 50}, true, 0.25f, 2.5f, 10},
        {"a hook taking 0.75 a round", {36, 36, 36, 36}, true, -0.75f, -7.5f, 10},
        {"weight 3 one package short", {36, 36, 36, 35}, true, 0.25f, -1.0f, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        std::shared_ptr<SteppedTraining> hook;
        if (c.hook) {
            hook = std::make_shared<SteppedTraining>(TempFolder(), logger, c.step);
            // The weight estimation's hook is replaced through the pipeline's members before any
            // recording, so every round reaches the counting hook.
            manager->GetHandInterfaceRecognition()->m_weightEstimation->m_trainingAlgorithem = hook;
        }
        // Time keeps rising across weights, so no timestamp repeats between recordings.
        std::uint32_t time = 0;
        for (int weight = 0; weight < 4; ++weight) {
            ASSERT_TRUE(manager->StartWeightEstimationRecording(weight)) << c.name;
            for (int i = 0; i < c.packages[weight]; ++i, ++time) {
                manager->HandleData(SncPayload16(Snc16Pattern(static_cast<int>(time)), time, true));
            }
            manager->StopWeightEstimationRecording();
        }

        // Exact comparison holds because 0.25 and 0.75 and their ten-fold sums are exact in float.
        EXPECT_EQ(manager->TrainWeightEstimation(), c.expected) << c.name;
        if (hook) {
            EXPECT_EQ(hook->rounds, c.rounds) << c.name;
        }
        // Recordings of 36 packages and of up to 50 alike are expected to yield the same six
        // windows per weight.
        if (c.rounds > 0) {
            EXPECT_EQ(hook->windowSamples, 24u * 648u) << c.name << ": six windows of each weight";
            std::vector<float> labels;
            for (int weight = 0; weight < 4; ++weight) {
                // Labels are each weight index six times in weight order: six 0s, six 1s, six 2s,
                // six 3s.
                labels.insert(labels.end(), 6, static_cast<float>(weight));
            }
            EXPECT_EQ(hook->labels, labels) << c.name;
        }
    }
}

TEST_F(ManagerOperationsTest, RecordingThroughTheClass)
{
    EXPECT_TRUE(manager->IsRecordingEnabled());
    // Starting makes the chosen streams needed and stores the metadata document as the recording's
    // text until it stops.
    ASSERT_TRUE(manager->StartRecording("{\"user\": \"a\"}", {RecordingDataType::Snc1, RecordingDataType::Pressure}, 0));
    EXPECT_TRUE(manager->IsDataNeeded(DataType::Snc));
    EXPECT_TRUE(manager->IsDataNeeded(DataType::Pressure));
    EXPECT_EQ(manager->GetJsonRecording(), "{\"user\": \"a\"}");

    // Channel 1 of the payload: eighteen samples 8192, that is 0.25 each.
    Snc16Samples samples{};
    // Every third entry from index 0 belongs to channel 1; the other entries stay zero.
    for (size_t k = 0; k < samples.size(); k += 3) {
        samples[k] = 8192;
    }
    manager->HandleData(SncPayload16(samples, 1, true));
    SncPackageData extra;
    extra.channels[0] = {-0.5f};
    // A channel-0 package recorded directly is appended after the payload's 18 samples, making
    // channel "1" hold 19 values ending in -0.5.
    manager->RecordSnc(extra);
    manager->RecordPressure(0.75f);
    manager->RecordFSR(7);
    manager->RecordEvent(EventType::Button, "press");
    EXPECT_TRUE(manager->StopRecording());

    const std::string json = manager->GetJsonRecording();
    std::string channel = "[";
    for (int i = 0; i < 18; ++i) {
        channel += "0.25, ";
    }
    channel += "-0.5]";
    // The data keys appear as button, pressure, snc, with the metadata's user key after data; the
    // button's timestamp lies between head and rest and is left unchecked.
    const std::string head = "{\"data\": {\"button\": [{\"name\": \"press\", \"timeStamp\": ";
    const std::string rest = "}], \"pressure\": [0.75], \"snc\": {\"1\": " + channel + "}}, \"user\": \"a\"}";
    ASSERT_EQ(json.rfind(head, 0), 0u) << json;
    // This guards the substr below, whose start is size minus rest.size().
    ASSERT_GE(json.size(), head.size() + rest.size()) << json;
    EXPECT_EQ(json.substr(json.size() - rest.size()), rest) << "the FSR value stays out of the document: " << json;
    EXPECT_EQ(manager->GetHandInterfaceRecognition()->m_dataRecorder->GetSignals(RecordingDataType::Fsr),
              std::vector<float>{7.0f})
        << "the FSR value reaches the recorder";
    // The test expects the reported size to be one more than the document's length.
    EXPECT_EQ(manager->GetRecordingSize(), static_cast<long>(json.size()) + 1);
    EXPECT_FALSE(manager->IsDataNeeded(DataType::Snc));

    // While disabled a recording cannot start; enabling again restores it.
    manager->DisableRecording();
    EXPECT_FALSE(manager->IsRecordingEnabled());
    EXPECT_FALSE(manager->StartRecording("{}", {RecordingDataType::Snc1}, 0));
    manager->EnableRecording();
    EXPECT_TRUE(manager->IsRecordingEnabled());
    EXPECT_TRUE(manager->StartRecording("{}", {RecordingDataType::Snc1}, 0));
    EXPECT_EQ(manager->GetJsonRecording(), "{}");
    EXPECT_TRUE(manager->IsDataNeeded(DataType::Snc));

    // The time limit reaches the recorder: a negative one has passed at once.
    EXPECT_TRUE(manager->StopRecording());
    // Starting still succeeds, but SNC is no longer needed straight away.
    EXPECT_TRUE(manager->StartRecording("{}", {RecordingDataType::Snc1}, -1));
    EXPECT_FALSE(manager->IsDataNeeded(DataType::Snc));
}

} // namespace
