// Weight estimation: recordings per weight, training windows and labels, the
// running mean of the estimates, and the weights file of its model stage. The
// hooks are empty in the library; a test subclass stands behind them here.

#include "Computation/Algorithems/TrainingAlgorithem.h"
#include "Computation/DataRecorder.h"
#include "Computation/WeightEstimation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Tolva::Computation;

namespace {

using Inputs = std::map<std::string, std::vector<float>>;
using Shapes = std::map<std::string, std::vector<int>>;

// Records what the hooks receive; Train adds 1.5 to the shared result, Run
// answers the scripted estimates one per window (nothing once they run out).
class ScriptedTraining : public TrainingAlgorithem {
public:
    using TrainingAlgorithem::TrainingAlgorithem;

    // Each call stores copies of its arguments and adds 1.5 to the shared result. With result
    // starting at 0, ten calls return 15.
    void Train(const Inputs& inputs, const Shapes& shapes, float& result) override
    {
        trainInputs.push_back(inputs);
        trainShapes.push_back(shapes);
        result += 1.5f;
    }

    void Run(const Inputs& inputs, const Shapes& shapes, std::map<std::string, std::vector<float>>& outputs) override
    {
        runInputs.push_back(inputs);
        runShapes.push_back(shapes);
        // This copy is taken before Run writes anything, so it shows exactly what the library
        // passed in.
        outputsOnEntry.push_back(outputs);
        // Once the scripted estimates run out, outputs is left as it arrived, which is how a
        // window with no estimate is simulated.
        if (!estimates.empty()) {
            outputs["out"] = {estimates.front(), -1.0f};
            estimates.pop_front();
        }
    }

    // Each vector grows by one entry per call, so an index is the call's position in order.
    std::vector<Inputs> trainInputs;
    std::vector<Shapes> trainShapes;
    std::vector<Inputs> runInputs;
    std::vector<Shapes> runShapes;
    std::vector<std::map<std::string, std::vector<float>>> outputsOnEntry;
    std::deque<float> estimates;
};

// A fresh folder per test, ending with a separator as the library expects.
std::string FreshFolder(const std::string& name)
{
    // Removing the folder first clears files left over from earlier runs of the same test.
    const auto path = std::filesystem::temp_directory_path() / "tolva_weight_estimation_tests" / name;
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    // The separator is appended because the library builds file paths by string concatenation.
    return path.string() + "/";
}

// Sample i of channel c of weight w: exact in single precision, and it names
// its weight, channel and position.
float Sample(int weight, int channel, int index)
{
    // The three fields do not overlap while index stays below 10000. For example, Sample(2, 1, 5)
    // is 210005. Every value used stays far below 2^24, so single precision holds it exactly.
    return static_cast<float>(weight * 100000 + channel * 10000 + index);
}

std::vector<float> Recording(int weight, int channel, int length)
{
    std::vector<float> values;
    for (int i = 0; i < length; ++i) {
        values.push_back(Sample(weight, channel, i));
    }
    return values;
}

// One SNC record whose channel c holds `count` samples starting at index `first`.
SncPackageData SncRecord(int weight, int first, int count)
{
    // All three channels of the record get the same run of indices, each tagged with its own
    // channel.
    SncPackageData record;
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < count; ++i) {
            record.channels[c].push_back(Sample(weight, c, first + i));
        }
    }
    return record;
}

class WeightEstimationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder is named after the running test, so no two tests share files.
        folder = FreshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        logger = std::make_shared<Logger>("test", Logger::Error);
        // Every log line is captured, so tests can compare the log exactly.
        logger->SetSink([this](const std::string& text) { lines.push_back(text); });
        recorder = std::make_shared<DataRecorder>(logger);
        // The same recorder is shared, so tests can drive it directly while the estimation reads
        // from it.
        estimation = std::make_unique<WeightEstimation>(folder, folder, logger, recorder);
        // The scripted subclass takes over the estimation's training stage. The estimation's
        // shared_ptr owns it, and hooks is only a view for reading back the calls.
        auto scripted = std::make_shared<ScriptedTraining>(folder, folder, logger, 24);
        hooks = scripted.get();
        estimation->m_trainingAlgorithem = scripted;
        // Lines logged during construction are dropped, so each test sees only the lines its own
        // calls produce.
        lines.clear();
    }

    // Writes m_signals directly, bypassing the recorder: 3 channels by 4 weights, each holding
    // Recording(w, c, length).
    void FillRecordings(int length)
    {
        for (int c = 0; c < 3; ++c) {
            for (int w = 0; w < 4; ++w) {
                estimation->m_signals[c][w] = Recording(w, c, length);
            }
        }
    }

    // Starts, records `samples` samples per channel in packages of 18, stops.
    void RecordWeight(int weight, int samples)
    {
        ASSERT_TRUE(estimation->StartWeightEstimationRecording(weight));
        // Packages of 18 with a shorter last one: 90 samples give 5 full packages, and 40 would
        // give 18, 18 and 4.
        for (int first = 0; first < samples; first += 18) {
            recorder->RecordSnc(SncRecord(weight, first, std::min(18, samples - first)));
        }
        estimation->StopWeightEstimationRecording();
    }

    std::string folder;
    std::shared_ptr<Logger> logger;
    std::vector<std::string> lines;
    std::shared_ptr<DataRecorder> recorder;
    std::unique_ptr<WeightEstimation> estimation;
    ScriptedTraining* hooks = nullptr;
};

TEST_F(WeightEstimationTest, StartsWithFourWeightsAndNoRecording)
{
    EXPECT_EQ(estimation->GetNumOfWeights(), 4);
    EXPECT_EQ(estimation->m_currentWeight, -1);
    ASSERT_EQ(estimation->m_signals.size(), 3u);
    for (const auto& channel : estimation->m_signals) {
        ASSERT_EQ(channel.size(), 4u);
        for (const auto& recording : channel) {
            EXPECT_TRUE(recording.empty());
        }
    }
}

TEST_F(WeightEstimationTest, TrainingNeedsEveryRecordingToHoldOneWindow)
{
    struct Case {
        const char* name;
        int shortChannel;
        int shortWeight;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"nothing recorded", -1, -1, "Record is too short on weight : 0"},
        {"weight 2 short on channel 3 only", 2, 2, "Record is too short on weight : 2"},
        {"weight 3 short on channel 1", 0, 3, "Record is too short on weight : 3"},
    };
    for (const Case& c : cases) {
        // Running SetUp again gives each case a fresh folder, estimation, hooks and log.
        SetUp();
        if (c.shortChannel >= 0) {
            // 648 samples is exactly one training window. Dropping one sample leaves a single
            // recording at 647, too short. Channel index 2 is what the log calls channel 3.
            FillRecordings(648);
            estimation->m_signals[c.shortChannel][c.shortWeight].pop_back();
        }
        // A short recording makes Train return -1 without calling the hook. The log names only the
        // first short weight, which is 0 when nothing was recorded.
        EXPECT_EQ(estimation->Train(), -1.0f) << c.name;
        EXPECT_EQ(lines, std::vector<std::string>{c.message}) << c.name;
        EXPECT_TRUE(hooks->trainInputs.empty()) << c.name << ": no hook call";
    }
}

TEST_F(WeightEstimationTest, RecordingsOfExactlyOneWindowAreTakenWhole)
{
    FillRecordings(648);
    EXPECT_EQ(estimation->Train(), 15.0f) << "ten hook calls sharing one result that starts at 0";
    ASSERT_EQ(hooks->trainInputs.size(), 10u);

    const Inputs& inputs = hooks->trainInputs[0];
    ASSERT_EQ(inputs.size(), 4u);
    for (int c = 0; c < 3; ++c) {
        std::vector<float> expected;
        for (int w = 0; w < 4; ++w) {
            // When a recording is exactly one window, every one of the six windows per weight is
            // the whole recording, starting at 0. This gives 4 × 6 × 648 = 15552 samples per
            // channel.
            for (int k = 0; k < 6; ++k) {
                const std::vector<float> whole = Recording(w, c, 648);
                expected.insert(expected.end(), whole.begin(), whole.end());
            }
        }
        ASSERT_EQ(expected.size(), 15552u);
        EXPECT_EQ(inputs.at("snc" + std::to_string(c + 1)), expected) << "channel " << c + 1;
    }
    std::vector<float> labels;
    // Labels are the weight index, once per window: 24 values, six per weight.
    for (float w : {0.0f, 1.0f, 2.0f, 3.0f}) {
        labels.insert(labels.end(), 6, w);
    }
    EXPECT_EQ(inputs.at("y"), labels);

    // Each channel goes in as 24 rows of 648 samples, and the labels as 24 rows of one.
    const Shapes expectedShapes = {{"snc1", {24, 648}}, {"snc2", {24, 648}}, {"snc3", {24, 648}}, {"y", {24, 1}}};
    for (size_t call = 0; call < 10; ++call) {
        EXPECT_EQ(hooks->trainShapes[call], expectedShapes) << "call " << call;
        EXPECT_EQ(hooks->trainInputs[call], inputs) << "call " << call;
    }

    // Per window three lines, then the sizes and two empty lines.
    ASSERT_EQ(lines.size(), 24u * 3u + 5u);
    EXPECT_EQ(lines[0], "Random For Weight[0] - 0");
    EXPECT_EQ(lines[1], "Size For Weight : 648");
    EXPECT_EQ(lines[2], "");
    // Window 13 belongs to weight 13 / 6 = 2, and its first line is 3 × 13.
    EXPECT_EQ(lines[3 * 13], "Random For Weight[2] - 0");
    const std::vector<std::string> tail(lines.end() - 5, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"SNC1 : 15552", "SNC2 : 15552", "SNC3 : 15552", "", ""}));
}

TEST_F(WeightEstimationTest, RandomWindowsAreWholeSlicesCutAtOneStartInAllChannels)
{
    const int length = 1000;
    FillRecordings(length);
    estimation->Train();
    ASSERT_FALSE(hooks->trainInputs.empty());
    const Inputs& inputs = hooks->trainInputs[0];
    for (int window = 0; window < 24; ++window) {
        const int weight = window / 6;
        const auto begin = static_cast<size_t>(window) * 648;
        // The first sample of the channel-1 window names where it was cut.
        const int start = static_cast<int>(inputs.at("snc1")[begin]) - weight * 100000;
        ASSERT_GE(start, 0) << "window " << window;
        ASSERT_LE(start, length - 648) << "window " << window;
        for (int c = 0; c < 3; ++c) {
            const std::vector<float>& values = inputs.at("snc" + std::to_string(c + 1));
            for (int i = 0; i < 648; ++i) {
                // Every channel must be cut at the same start and run 648 samples unbroken.
                ASSERT_EQ(values[begin + static_cast<size_t>(i)], Sample(weight, c, start + i))
                    << "window " << window << " channel " << c + 1 << " sample " << i;
            }
        }
        EXPECT_EQ(lines[static_cast<size_t>(window) * 3],
                  "Random For Weight[" + std::to_string(weight) + "] - " + std::to_string(start));
        EXPECT_EQ(lines[static_cast<size_t>(window) * 3 + 1], "Size For Weight : 1000");
    }
}

TEST_F(WeightEstimationTest, StopKeepsTheRecordedSamplesForTheStartedWeight)
{
    // 1296 samples arrive as 72 packages of 18, enough for two windows per channel.
    RecordWeight(2, 1296);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(estimation->m_signals[c][2], Recording(2, c, 1296)) << "channel " << c + 1;
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"Start recording", "", "SNC1 : 1296", "SNC2 : 1296", "SNC3 : 1296",
                                               "SNC : 0 m_signals[0][2] size = 1296",
                                               "SNC : 1 m_signals[1][2] size = 1296",
                                               "SNC : 2 m_signals[2][2] size = 1296", "StopRecording"}));
    // The weight stop also ended the recorder's recording, so another stop finds nothing running.
    EXPECT_FALSE(recorder->StopRecording()) << "the recorder's recording was stopped";
}

TEST_F(WeightEstimationTest, StartEmptiesOnlyItsOwnWeight)
{
    RecordWeight(0, 36);
    RecordWeight(1, 54);
    // Restarting weight 1 clears only weight 1. Weight 0 keeps its 36 samples.
    ASSERT_TRUE(estimation->StartWeightEstimationRecording(1));
    EXPECT_EQ(estimation->m_currentWeight, 1);
    for (int c = 0; c < 3; ++c) {
        EXPECT_TRUE(estimation->m_signals[c][1].empty()) << "channel " << c + 1;
        EXPECT_EQ(estimation->m_signals[c][0], Recording(0, c, 36)) << "channel " << c + 1;
    }
}

TEST_F(WeightEstimationTest, StopWithoutARunningWeightRecordingAddsNothing)
{
    estimation->StopWeightEstimationRecording();
    EXPECT_TRUE(lines.empty()) << "a stop before any start";

    RecordWeight(3, 90);
    lines.clear();
    // The first stop already ended this recording, so a second stop logs nothing and adds nothing
    // to the 90 samples.
    estimation->StopWeightEstimationRecording();
    EXPECT_TRUE(lines.empty()) << "a second stop";
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(estimation->m_signals[c][3], Recording(3, c, 90)) << "channel " << c + 1 << ": still 90 samples";
    }
}

TEST_F(WeightEstimationTest, AStartTheRecorderRefusesChangesNothing)
{
    RecordWeight(1, 36);

    struct Case {
        const char* name;
        std::function<void(DataRecorder&)> prepare;
        bool hostRecording;
    };
    const std::vector<Case> cases = {
        {"recording disabled", [](DataRecorder& r) { r.Disable(); }, false},
        {"the host's own recording running",
         [](DataRecorder& r) { ASSERT_TRUE(r.StartRecording("{\"host\": 1}", {RecordingDataType::Snc1}, 0)); },
         true},
    };
    for (const Case& c : cases) {
        // Recording is enabled before each case so the previous case's state does not carry over.
        recorder->Enable();
        c.prepare(*recorder);
        EXPECT_FALSE(estimation->StartWeightEstimationRecording(1)) << c.name;
        // m_currentWeight is still 1 from the earlier RecordWeight(1, 36), not from the refused
        // start.
        EXPECT_EQ(estimation->m_currentWeight, 1) << c.name;
        EXPECT_EQ(estimation->m_signals[0][1], Recording(1, 0, 36)) << c.name << ": the recording is kept";

        // The stop that follows must not end (or take samples from) the host's recording.
        estimation->StopWeightEstimationRecording();
        EXPECT_EQ(estimation->m_signals[0][1].size(), 36u) << c.name;
        // Recording is enabled again so that StopRecording reports only whether a recording is
        // still running.
        recorder->Enable();
        EXPECT_EQ(recorder->StopRecording(), c.hostRecording) << c.name << ": only the host stops its recording";
        if (c.hostRecording) {
            // The recording the host started ends with its own JSON and an empty data section,
            // untouched by the weight stop.
            EXPECT_EQ(recorder->GetJsonRecording(), "{\"data\": {}, \"host\": 1}") << c.name;
        }
    }
}

TEST_F(WeightEstimationTest, AStopAfterTheHostReplacedTheWeightRecordingLeavesTheHostsRecordingAlone)
{
    ASSERT_TRUE(estimation->StartWeightEstimationRecording(1));
    recorder->RecordSnc(SncRecord(1, 0, 18));
    ASSERT_TRUE(recorder->StopRecording()) << "the host ends the weight recording itself";
    ASSERT_TRUE(recorder->StartRecording("{\"host\": 1}", {RecordingDataType::Snc1}, 0));
    recorder->RecordSnc(SncRecord(2, 0, 18));

    // The host already ended the weight recording, so this stop has to leave the host's recording
    // running.
    estimation->StopWeightEstimationRecording();
    EXPECT_TRUE(estimation->m_signals[0][1].empty()) << "the host's samples were added to weight 1";
    EXPECT_TRUE(recorder->StopRecording()) << "the weight stop ended the host's recording";

    lines.clear();
    estimation->StopWeightEstimationRecording();
    EXPECT_TRUE(lines.empty()) << "the weight recording is over";
}

TEST_F(WeightEstimationTest, AStopWhileRecordingIsDisabledWaitsUntilItIsEnabledAgain)
{
    ASSERT_TRUE(estimation->StartWeightEstimationRecording(2));
    recorder->RecordSnc(SncRecord(2, 0, 18));
    recorder->Disable();
    // While recording is disabled, the stop takes no samples and leaves the weight recording
    // pending.
    estimation->StopWeightEstimationRecording();
    EXPECT_TRUE(estimation->m_signals[0][2].empty()) << "nothing is added while the recording runs on";

    recorder->Enable();
    // Once recording is enabled, the pending stop completes and collects the 18 samples recorded
    // earlier.
    estimation->StopWeightEstimationRecording();
    EXPECT_EQ(estimation->m_signals[0][2], Recording(2, 0, 18)) << "the later stop keeps the samples";
    EXPECT_FALSE(recorder->StopRecording()) << "the weight recording was left running";
    EXPECT_TRUE(estimation->StartWeightEstimationRecording(3)) << "a new weight recording can start";
}

TEST_F(WeightEstimationTest, WeightsOutsideZeroToThreeAreRefused)
{
    RecordWeight(0, 36);
    lines.clear();
    for (int weight : {-1, 4, 100}) {
        // Only weights 0 to 3 are accepted. Each refusal logs the bad index and starts no
        // recording.
        EXPECT_FALSE(estimation->StartWeightEstimationRecording(weight)) << weight;
        EXPECT_EQ(lines.back(), "Wrong weight index : " + std::to_string(weight));
    }
    // m_currentWeight keeps the 0 set by RecordWeight(0, 36).
    EXPECT_EQ(estimation->m_currentWeight, 0);
    EXPECT_FALSE(recorder->StopRecording()) << "no recording was started";
    estimation->StopWeightEstimationRecording();
    EXPECT_EQ(estimation->m_signals[0][0].size(), 36u);
}

// 24 16-bit SNC packages: 432 samples per channel, less than the training window.
std::vector<SncPackageData> Window(int seed)
{
    std::vector<SncPackageData> window;
    for (int p = 0; p < 24; ++p) {
        window.push_back(SncRecord(seed, p * 18, 18));
    }
    return window;
}

TEST_F(WeightEstimationTest, EstimationSendsTheWindowWithItsRealLength)
{
    hooks->estimates = {0.5f};
    estimation->Compute(Window(1));
    ASSERT_EQ(hooks->runInputs.size(), 1u);
    const Inputs& inputs = hooks->runInputs[0];
    ASSERT_EQ(inputs.size(), 3u);
    for (int c = 0; c < 3; ++c) {
        // Estimation names its inputs snc_1 to snc_3 with shape {1, 432}, unlike the snc1 to snc3
        // used in training.
        EXPECT_EQ(inputs.at("snc_" + std::to_string(c + 1)), Recording(1, c, 432)) << "channel " << c + 1;
    }
    EXPECT_EQ(hooks->runShapes[0], (Shapes{{"snc_1", {1, 432}}, {"snc_2", {1, 432}}, {"snc_3", {1, 432}}}));
    // Run receives an "out" entry that is already present but empty.
    EXPECT_EQ(hooks->outputsOnEntry[0], (std::map<std::string, std::vector<float>>{{"out", {}}}));
}

TEST_F(WeightEstimationTest, EstimatesAreAveragedOverTheLastTen)
{
    std::vector<float> reported;
    estimation->m_onWeightReadyCallBack = [&](float value) { reported.push_back(value); };
    for (int k = 1; k <= 11; ++k) {
        // The script answers 1, 4, 9 and so on up to 121. The tenth mean is 385 / 10 = 38.5; the
        // eleventh drops the 1 to give (506 - 1) / 10 = 50.5.
        hooks->estimates.push_back(static_cast<float>(k * k));
    }
    for (int k = 1; k <= 11; ++k) {
        estimation->Compute(Window(0));
    }
    // Means of 1, 4, 9, ...: the k-th is the sum of squares up to k over k; the
    // eleventh drops the first: (506 - 1) / 10.
    const std::vector<float> expected = {1.0f, 2.5f, 14.0f / 3.0f, 7.5f, 11.0f, 91.0f / 6.0f, 20.0f, 25.5f,
                                         285.0f / 9.0f, 38.5f, 50.5f};
    ASSERT_EQ(reported.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_FLOAT_EQ(reported[i], expected[i]) << "estimate " << i + 1;
    }
    // Each reported mean is also logged as "Out : " followed by the value.
    EXPECT_EQ(lines.back(), "Out : 50.5");
    EXPECT_EQ(lines.front(), "Out : 1");
}

TEST_F(WeightEstimationTest, AWindowWithoutAnEstimateIsSkipped)
{
    int reported = 0;
    estimation->m_onWeightReadyCallBack = [&](float) { ++reported; };
    estimation->Compute(Window(0));
    EXPECT_EQ(hooks->runInputs.size(), 1u) << "the hook is asked";
    EXPECT_EQ(reported, 0);
    EXPECT_TRUE(lines.empty());
    // A missing estimate leaves the running mean's queue untouched.
    EXPECT_TRUE(estimation->m_lastOutputs.m_queue.empty()) << "no estimate is made up";

    // Without a test hook the library's own empty hook gives nothing either.
    estimation->m_trainingAlgorithem = std::make_shared<TrainingAlgorithem>(folder, folder, logger, 24);
    lines.clear();
    estimation->Compute(Window(0));
    EXPECT_EQ(reported, 0);
    EXPECT_TRUE(lines.empty());
}

TEST(TrainingAlgorithem, AnswersForSncWindowsOnly)
{
    const std::string folder = FreshFolder("answers");
    TrainingAlgorithem algorithm(folder + "models/", folder, std::make_shared<Logger>("test", Logger::Error), 24);
    for (int type = 0; type <= 8; ++type) {
        // Of data types 0 to 8, only type 0 is asked for.
        EXPECT_EQ(algorithm.IsDataNeeded(static_cast<DataType>(type)), type == 0) << type;
    }
    EXPECT_EQ(algorithm.GetModelVersion(), "TraningAlgorithem");
    EXPECT_EQ(algorithm.GetNumOfSncPackagesInWindow(), 24u);
    EXPECT_EQ(algorithm.GetTensorFlowProportionalOutput(false), 0.0f);
    EXPECT_TRUE(algorithm.GetTensorFlowInputs().empty());
    EXPECT_TRUE(algorithm.GetTensorFlowOutputs().empty());
    EXPECT_EQ(algorithm.GetModelFilePath(), folder + "models/snc_weight_estimation_model.tflite");
    EXPECT_EQ(algorithm.GetWeightsFilePath(), folder + "weights");
    EXPECT_FALSE(std::filesystem::exists(algorithm.GetModelFilePath())) << "the model file is only named";
}

// Reads the whole file in binary, so the bytes are compared exactly.
std::string Content(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(TrainingAlgorithem, WeightsFileIsCreatedOnlyWhereNothingOfThatNameExists)
{
    struct Case {
        const char* name;
        std::function<void(const std::string& folder)> prepare;
        std::string message;
    };
    std::vector<Case> cases = {
        {"new folder", [](const std::string&) {}, ""},
        {"file with content",
         [](const std::string& folder) { std::ofstream(folder + "weights", std::ios::binary) << "trained"; },
         "File already exists\n"},
    };
#ifndef _WIN32
    // Windows lets only privileged users make links.
    cases.push_back({"dangling link",
                     [](const std::string& folder) {
                         // The link points at a target that does not exist, so only the name
                         // "weights" exists, as a dangling link.
                         std::filesystem::create_symlink(folder + "target", folder + "weights");
                     },
                     "File already exists\n"});
#endif
    for (const Case& c : cases) {
        const std::string folder = FreshFolder("weights_file");
        c.prepare(folder);
        std::vector<std::string> lines;
        auto logger = std::make_shared<Logger>("test", Logger::Error);
        logger->SetSink([&](const std::string& text) { lines.push_back(text); });
        TrainingAlgorithem algorithm(folder, folder, logger, 24);
        EXPECT_EQ(lines, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message})
            << c.name;
        // symlink_status tests the link itself, so a dangling link still counts as existing.
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(folder + "weights"))) << c.name;
        // The target still not existing shows the constructor did not write through the link.
        EXPECT_FALSE(std::filesystem::exists(folder + "target")) << c.name << ": the link is not followed";
    }

    auto quiet = std::make_shared<Logger>("test", Logger::Error);
    quiet->SetSink([](const std::string&) {});
    const std::string folder = FreshFolder("weights_kept");
    std::ofstream(folder + "weights", std::ios::binary) << "trained";
    // Two constructions in a row on a folder whose weights file has content must leave "trained"
    // unchanged.
    TrainingAlgorithem(folder, folder, quiet, 24);
    TrainingAlgorithem(folder, folder, quiet, 24);
    EXPECT_EQ(Content(folder + "weights"), "trained") << "an existing file is never truncated";

    const std::string fresh = FreshFolder("weights_empty");
    // In a fresh folder the constructor creates an empty regular file.
    TrainingAlgorithem(fresh, fresh, quiet, 24);
    EXPECT_TRUE(std::filesystem::is_regular_file(fresh + "weights"));
    EXPECT_EQ(std::filesystem::file_size(fresh + "weights"), 0u);
}

TEST(TrainingAlgorithem, AFolderThatCannotHoldTheFileIsLogged)
{
    // The constructor does not create missing parent folders. It only logs that the file could not
    // be created.
    const std::string folder = FreshFolder("missing") + "no/such/folder/";
    std::vector<std::string> lines;
    auto logger = std::make_shared<Logger>("test", Logger::Error);
    logger->SetSink([&](const std::string& text) { lines.push_back(text); });
    TrainingAlgorithem algorithm(folder, folder, logger, 24);
    EXPECT_EQ(lines, std::vector<std::string>{"File could not be created\n"});
}

} // namespace
