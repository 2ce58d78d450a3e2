/*
 * Tests the neural clicker algorithm: its Init log, window sizes and needed streams, the
 * seven-vector output list, and the press and release reports it gives a PressureClicker callback
 * from the recurrent model's recent outputs. Most tests run a probed copy whose recurrent model
 * replays scripted outputs (rnn->script) and whose other stages answer with outputs written in
 * advance, so each update has known results. The fixture builds the clicker, the algorithm and
 * Init in that order and clears the log, Listen registers the report callback, and FeedRegions
 * scripts one direction and runs one accelerometer-only update per region. The last tests place
 * the unprobed algorithm inside the pipeline and the computation manager.
 */
#include "NeuralClickerProbes.h"
#include "PayloadBuilders.h"

#include "Computation/Calibration.h"
#include "Computation/ComputationManager.h"
#include "Computation/Configuration.h"
#include "Computation/DataRecorder.h"
#include "Computation/HandInterfaceRecognition.h"
#include "Computation/PressureClicker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace Tolva::Computation;
using namespace Tolva::Computation::Testing;

namespace {

std::string TempFolder()
{
    // The lambda runs on the first call only; later calls return the same created folder, whose
    // path ends in a slash.
    static const std::string folder = [] {
        const auto path = std::filesystem::temp_directory_path() / "tolva_neural_clicker_tests";
        std::filesystem::create_directories(path);
        return path.string() + "/";
    }();
    return folder;
}

std::vector<ImuRawPackageData> AccRawWindow()
{
    // 37 packages match the raw accelerometer window the algorithm reports, so each call makes one
    // full window.
    return NumberedImuWindow(PackageType::ImuAccRaw, 37);
}

// Model 2's algorithm reporting to a PressureClicker whose callback records every report.
class NeuralClickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Debug level lets the press and release lines reach the log; clearing after Init keeps
        // its model-file lines out of the tests.
        logger = QuietLogger(&log, Logger::Debug);
        clicker = std::make_shared<PressureClicker>(logger);
        algorithm = std::make_shared<ProbedNeuralClicker>("models/", logger, clicker);
        algorithm->Init();
        log.clear();
    }

    void Listen()
    {
        clicker->SetOnButtonChangedCallback([this](uint8_t buttons) { reports.push_back(buttons); });
    }

    // One update per region, the recurrent model's output pointing into it.
    void FeedRegions(const std::vector<unsigned>& regions)
    {
        for (unsigned region : regions) {
            // The scripted direction is queued before the update so that this update's recurrent
            // output points into the region.
            algorithm->rnn->script.push_back(RegionDirection(region));
            algorithm->Update(AccRawWindow());
        }
    }

    std::vector<std::string> log;
    std::shared_ptr<Logger> logger;
    std::shared_ptr<PressureClicker> clicker;
    std::shared_ptr<ProbedNeuralClicker> algorithm;
    std::vector<int> reports;
};

TEST(NeuralClickerAlgorithm, InitLogsTheFourModelFilesInKeyOrder)
{
    std::vector<std::string> log;
    // A null clicker suffices, since these checks make no decision.
    NeuralClickerAlgorithem algorithm("models/", QuietLogger(&log), nullptr);
    EXPECT_TRUE(log.empty()) << "construction logs nothing";
    algorithm.Init();
    // Init logs the files recurrent, gyroscope, SNC, tap stage, in the order the outputs are later
    // listed.
    const std::vector<std::string> expected = {
        "InitTensorFlowLight models/rnn_neural_clicker.tflite",
        "InitTensorFlowLight models/neural_clicker_gyro_fe.tflite",
        "InitTensorFlowLight models/neural_clicker_snc.tflite",
        "InitTensorFlowLight models/tap_stage2.tflite",
    };
    EXPECT_EQ(log, expected);
}

TEST(NeuralClickerAlgorithm, TakesTheLargestWindowOfItsModelsAndNeedsTheirStreamsOnly)
{
    NeuralClickerAlgorithem algorithm("models/", QuietLogger(), nullptr);
    algorithm.Init();
    EXPECT_EQ(algorithm.GetModelVersion(), "NeuralClickerAlgorithem");
    EXPECT_EQ(algorithm.GetNumOfSncPackagesInWindow(), 17u);
    EXPECT_EQ(algorithm.GetNumOfImuAccNormPackagesInWindow(), 0u);
    EXPECT_EQ(algorithm.GetNumOfImuQuaternionPackagesInWindow(), 0u);
    EXPECT_EQ(algorithm.GetNumOfImuAccRawPackagesInWindow(), 37u);
    EXPECT_EQ(algorithm.GetNumOfImuGyroPackagesInWindow(), 49u);
    // Both proportional outputs stay 0 whatever the flag.
    EXPECT_EQ(algorithm.GetTensorFlowProportionalOutput(false), 0.0f);
    EXPECT_EQ(algorithm.GetTensorFlowProportionalOutput(true), 0.0f);

    const struct {
        DataType type;
        bool needed;
    } cases[] = {
        {DataType::Snc, true},        {DataType::ImuAccNorm, false}, {DataType::ImuQuaternion, false},
        {DataType::ImuGyro, true},    {DataType::ImuAccRaw, true},   {DataType::Navigation, false},
        {DataType::Gesture, false},   {DataType::Pressure, false},   {DataType::EmbeddedLevitap, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(algorithm.IsDataNeeded(c.type), c.needed) << "data type " << static_cast<int>(c.type);
    }

    algorithm.Update(AccRawWindow());
    // An accelerometer-only update leaves the algorithm's own input list empty.
    EXPECT_TRUE(algorithm.GetTensorFlowInputs().empty());
}

TEST_F(NeuralClickerTest, OutputListHoldsEveryModelsVectorsInKeyOrder)
{
    // Four scripted outputs, one for each of the four updates below.
    algorithm->rnn->script = {{3.0f, 4.0f}, {5.0f, 12.0f}, {-1.0f, 0.0f}, {0.0f, 2.0f}};
    algorithm->gyro->WriteRawOutput(0, {0.0f, -2.0f});
    // Raw outputs 2, 0, 3, 1 make processed outputs 0 to 3.
    algorithm->snc->WriteRawOutput(2, {1.0f, 0.0f});
    algorithm->snc->WriteRawOutput(0, {0.0f, 1.0f});
    algorithm->snc->WriteRawOutput(3, {-1.0f, 0.0f});
    algorithm->snc->WriteRawOutput(1, {0.0f, -1.0f});
    algorithm->tabStage->WriteRawOutput(0, {7.0f, 8.0f});

    for (int update = 1; update <= 4; ++update) {
        // The update with all three windows reaches the gyroscope and SNC models as well.
        algorithm->Update(NumberedSncWindow(17), AccRawWindow(), NumberedImuWindow(PackageType::ImuGyro, 49));
        ASSERT_EQ(algorithm->GetTensorFlowOutputs().size(), 7u) << "update " << update;
    }

    // The last scripted output {0, 2} has length 2, so its direction is {0, 1}, followed by the
    // raw {0, 2}.
    const std::vector<std::vector<float>> expected = {
        {0.0f, 1.0f, 0.0f, 2.0f}, // the recurrent model's latest: direction, then its raw values
        {0.0f, -1.0f},            // gyroscope
        {1.0f, 0.0f},             // SNC 0 to 3
        {0.0f, 1.0f},
        {-1.0f, 0.0f},
        {0.0f, -1.0f},
        {7.0f, 8.0f}, // tap stage, working from the fourth update on
    };
    EXPECT_EQ(algorithm->GetTensorFlowOutputs(), expected);
    // The tap stage saw the recurrent model's raw values of the last four updates.
    EXPECT_EQ(algorithm->tabStage->GetTensorFlowInputs()[0],
              (std::vector<float>{3.0f, 4.0f, 5.0f, 12.0f, -1.0f, 0.0f, 0.0f, 2.0f}));
}

TEST_F(NeuralClickerTest, UpdateWithAllWindowsGivesTheSncModelItsLastSeventeenPackages)
{
    const struct {
        int packages;
        int firstUsed;
    } cases[] = {{20, 3}, {17, 0}, {5, 0}, {0, 0}};
    for (const auto& c : cases) {
        algorithm->Update(NumberedSncWindow(c.packages), AccRawWindow(), NumberedImuWindow(PackageType::ImuGyro, 49));
        const std::vector<float>& input = algorithm->snc->GetTensorFlowInputs()[2];
        const int used = std::min(c.packages, 17);
        // Each package adds 18 values, so 20 packages give 18 × 17 = 306 values.
        ASSERT_EQ(input.size(), static_cast<std::size_t>(18 * used)) << c.packages << " packages";
        if (used > 0) {
            // For 20 packages the first value is SncValue(0, 54) and the last SncValue(0, 359).
            EXPECT_EQ(input.front(), SncValue(0, 18 * c.firstUsed)) << c.packages << " packages";
            EXPECT_EQ(input.back(), SncValue(0, 18 * c.packages - 1)) << c.packages << " packages";
        }
        // Even an empty SNC window leaves the list at seven vectors.
        EXPECT_EQ(algorithm->GetTensorFlowOutputs().size(), 7u);
    }
}

TEST_F(NeuralClickerTest, RecurrentAnswersPressAndReleaseTheClickerOncePerChange)
{
    Listen();
    struct Step {
        unsigned region;
        std::vector<int> reports; // all reports so far
    };
    // Each step gives the region fed on that update and every report expected by then; 1 reports a
    // press and 0 a release, and the same answer twice reports nothing new.
    const std::vector<Step> steps = {
        {1, {}},        {1, {}},        // undecided while fewer than three outputs are held
        {2, {1}},                       // [1 1 2] press
        {2, {1}},                       // [1 2 2] press again: no second report
        {2, {1, 0}},                    // [2 2 2] release
        {0, {1, 0}},    {1, {1, 0}},    {1, {1, 0}}, // releases, already released
        {2, {1, 0, 1}},                 // [1 1 2] press
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        FeedRegions({steps[i].region});
        EXPECT_EQ(reports, steps[i].reports) << "after update " << i + 1;
    }
    // The clicker's own state is not moved by these reports; only its callback hears them.
    EXPECT_EQ(clicker->GetState(), PressureClicker::Idle);
}

TEST_F(NeuralClickerTest, EveryPressAndReleaseIsLoggedBeforeTheClickerReportsIt)
{
    Listen();
    FeedRegions({1, 1, 2, 2, 2});
    // Each decision logs its state line and then a line of 80 dashes naming the change.
    const std::string bar(80, '-');
    const std::vector<std::string> expected = {
        "NeuralClickerAlgorithem ************ Press : ", bar + " Press",
        "NeuralClickerAlgorithem ************ Idle : ", bar + " Release",
    };
    EXPECT_EQ(log, expected);
}

TEST_F(NeuralClickerTest, AFirstReleaseAnswerReportsNothingSinceTheButtonStartsReleased)
{
    Listen();
    // The third update gives a release answer, but nothing is reported because the button has not
    // been pressed; the last three regions 0, 1, 1 decide nothing.
    FeedRegions({2, 2, 2, 2, 0, 1, 1});
    EXPECT_TRUE(reports.empty());
    // The last three regions are now 1, 1, 2, the press pattern.
    FeedRegions({2});
    EXPECT_EQ(reports, std::vector<int>{1});
}

TEST_F(NeuralClickerTest, WithoutACallbackUpdatesFillTheOutputsButNoDecisionAdvances)
{
    // Without a callback the recurrent and SNC queues stay empty, so no pattern builds up.
    FeedRegions({1, 1, 2, 2, 1, 1, 2});
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(algorithm->GetTensorFlowOutputs().size(), 7u);
    // The last region fed gives the raw {1, 0}, already of unit length, so direction and raw
    // values match.
    EXPECT_EQ(algorithm->GetTensorFlowOutputs()[0], (std::vector<float>{1.0f, 0.0f, 1.0f, 0.0f}));
    EXPECT_TRUE(algorithm->rnn->m_outputsQueue.m_queue.empty());
    EXPECT_TRUE(algorithm->snc->m_outputsQueue.m_queue.empty());
    EXPECT_TRUE(algorithm->snc->m_scalarsQueue.m_queue.empty());

    // Listening now: the recurrent model needs three fresh outputs before it answers.
    Listen();
    // Two fresh outputs are not enough, even though earlier updates had fed the same regions.
    FeedRegions({1, 1});
    EXPECT_TRUE(reports.empty());
    FeedRegions({2});
    EXPECT_EQ(reports, std::vector<int>{1});
    // Every model decided on every update, whether its answer counts or not.
    EXPECT_EQ(algorithm->snc->m_outputsQueue.m_queue.size(), 3u);
    EXPECT_EQ(algorithm->snc->m_scalarsQueue.m_queue.size(), 1u);
    EXPECT_TRUE(algorithm->gyro->m_outputsQueue.m_queue.empty());
}

TEST(NeuralClickerAlgorithm, ProductionOutputsNeverReportAndNeverMakeNaN)
{
    auto logger = QuietLogger();
    auto clicker = std::make_shared<PressureClicker>(logger);
    std::vector<int> reports;
    clicker->SetOnButtonChangedCallback([&](uint8_t buttons) { reports.push_back(buttons); });
    NeuralClickerAlgorithem algorithm("models/", logger, clicker);
    algorithm.Init();
    // Seven vectors: the recurrent model's 4 values, then six pairs for the gyroscope, the four
    // SNC outputs and the tap stage.
    const std::vector<std::size_t> shape = {4, 2, 2, 2, 2, 2, 2};
    for (int update = 1; update <= 300; ++update) {
        // Every third update carries all three windows, so the SNC and gyroscope stages run as
        // well as the recurrent one.
        if (update % 3 == 0) {
            algorithm.Update(NumberedSncWindow(17), AccRawWindow(), NumberedImuWindow(PackageType::ImuGyro, 49));
        } else {
            algorithm.Update(AccRawWindow());
        }
        const std::vector<std::vector<float>>& outputs = algorithm.GetTensorFlowOutputs();
        ASSERT_EQ(outputs.size(), shape.size()) << "update " << update;
        for (std::size_t v = 0; v < outputs.size(); ++v) {
            ASSERT_EQ(outputs[v].size(), shape[v]) << "update " << update << ", vector " << v;
            for (float value : outputs[v]) {
                ASSERT_TRUE(std::isfinite(value)) << "update " << update << ", vector " << v;
            }
        }
    }
    EXPECT_TRUE(reports.empty());
}

// Model 2 chosen in a whole pipeline, its algorithm as the pipeline built it: the
// presses land on model 0's clicker and the callback registered with it, not on
// model 2's own clicker.
TEST(NeuralClickerAlgorithm, InThePipelinePressesReachModelZerosClickerAndItsHost)
{
    auto logger = QuietLogger();
    HandInterfaceRecognition pipeline(TempFolder(), TempFolder(), logger, std::make_shared<Configuration>(logger),
                                      std::make_shared<Calibration>(logger), std::make_shared<DataRecorder>(logger));
    std::vector<int> host;
    pipeline.SetOnAirMouseButtonChangedCallback([&](uint8_t buttons) { host.push_back(buttons); });

    // The pipeline builds one algorithm per model; this one is probed in place so its recurrent
    // outputs can be scripted.
    auto* algorithm = dynamic_cast<NeuralClickerAlgorithem*>(pipeline.m_algorithms[ModelType::PressureEvaluation].get());
    ASSERT_NE(algorithm, nullptr);
    const std::shared_ptr<RnnProbe> rnn = ProbeRecurrentModel(*algorithm, TempFolder(), logger);
    pipeline.SetModel(ModelType::PressureEvaluation);
    ASSERT_EQ(pipeline.m_algorithm.get(), algorithm);
    std::vector<int> modelTwoClicker;
    // Registered after the switch to model 2, this second callback is expected to hear nothing:
    // the presses go to the callback registered first.
    pipeline.SetOnAirMouseButtonChangedCallback([&](uint8_t buttons) { modelTwoClicker.push_back(buttons); });

    std::vector<std::size_t> outputCounts;
    pipeline.m_onTensorFlowDataReadyCallBack = [&](const std::vector<std::vector<float>>& outputs) {
        outputCounts.push_back(outputs.size());
    };
    // Regions 1, 1, 2 press on the third update and 2, 2, 2 release on the fifth, giving host {1,
    // 0}.
    for (unsigned region : {1u, 1u, 2u, 2u, 2u, 0u}) {
        rnn->script.push_back(RegionDirection(region));
        pipeline.Update(1, AccRawWindow());
    }
    EXPECT_EQ(host, (std::vector<int>{1, 0}));
    EXPECT_TRUE(modelTwoClicker.empty());
    EXPECT_EQ(outputCounts, std::vector<std::size_t>(6, 7u));
}

// The same through the computation manager with the algorithm as built: band
// payloads of every stream, a button callback and a model-output listener, and
// the model stages evaluate nothing.
TEST(NeuralClickerAlgorithm, ThroughTheManagerProductionOutputsPassManyWindowsWithoutAReport)
{
    std::vector<std::string> errors;
    auto logger = QuietLogger(&errors);
    ComputationManager manager(0, TempFolder(), TempFolder(), logger, std::make_shared<Configuration>(logger));
    std::vector<int> buttons;
    manager.SetOnAirMouseButtonChangedCallback([&](unsigned char state) { buttons.push_back(state); });
    manager.SetModel(ModelType::PressureEvaluation);
    int windows = 0;
    bool allFinite = true;
    manager.SetOnTensorFlowDataReadyCallBack([&](const std::vector<std::vector<float>>& outputs) {
        ++windows;
        EXPECT_EQ(outputs.size(), 7u);
        for (const std::vector<float>& output : outputs) {
            for (float value : output) {
                allFinite = allFinite && std::isfinite(value);
            }
        }
    });
    // Cleared after construction and the model switch, so only errors from the payloads below
    // count.
    errors.clear();
    for (int i = 0; i < 400; ++i) {
        const auto timestamp = static_cast<std::uint32_t>(i);
        manager.HandleData(Concat({AccRawPayload(ImuPattern(i), timestamp), GyroPayload(ImuPattern(i + 1), timestamp),
                                   SncPayload16(Snc16Pattern(i), timestamp, true)}));
    }
    // A 37-package raw accelerometer window first fills on payload 37 (i = 36) and then once per
    // payload, giving 400 - 36 = 364 windows.
    EXPECT_EQ(windows, 400 - 36);
    EXPECT_TRUE(allFinite);
    EXPECT_TRUE(buttons.empty());
    EXPECT_EQ(errors, std::vector<std::string>{});
}

} // namespace
