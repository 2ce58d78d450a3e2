#include "Computation/Algorithems/BasicAlgorithemWithoutQuaternion.h"
#include "Computation/Algorithems/NeuralClickerAlgorithem.h"
#include "Computation/Algorithems/TrainingAlgorithem.h"
#include "Computation/GesturePressureClicker.h"
#include "Computation/GestureRecognition/BasicGesturesRecognition.h"
#include "Computation/GestureRecognition/BasicLightGestureRecognition.h"
#include "Computation/HandInterfaceRecognition.h"
#include "Computation/PressureClicker.h"
#include "compute_bridge.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Tolva::Computation;

namespace {

// Removes anything left by an earlier run before recreating the folder, so no test sees files such
// as a weights file from a previous pipeline; the trailing slash lets callers append file names
// directly.
std::string FreshFolder(const std::string& name)
{
    const auto path = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path.string() + "/";
}

// Each package gets three channels of 18 samples; values cycle through (p*18+s) mod 11, shifted by
// -5 and by the channel index, so channels differ and are not all zero. For p=1, s=0, c=2: 18 mod
// 11 = 7, and 7-5+2 = 4.
std::vector<SncPackageData> SncWindow(size_t packages = 16)
{
    std::vector<SncPackageData> window(packages);
    for (size_t p = 0; p < packages; ++p) {
        for (size_t c = 0; c < 3; ++c) {
            for (size_t s = 0; s < 18; ++s) {
                window[p].channels[c].push_back(static_cast<float>((p * 18 + s) % 11) - 5.0f + static_cast<float>(c));
            }
        }
    }
    return window;
}

// Eight packages of eight ones, the norm window length that model 0's algorithm reports after
// construction.
std::vector<ImuNormPackageData> NormWindow()
{
    std::vector<ImuNormPackageData> window(8);
    for (ImuNormPackageData& package : window) {
        package.values.assign(8, 1.0f);
    }
    return window;
}

std::vector<ImuRawPackageData> RawWindow(size_t packages)
{
    return std::vector<ImuRawPackageData>(packages, ImuRawPackageData(PackageType::ImuAccRaw, 0.5f));
}

// Stand-ins the tests put in place of a model's parts, through the pipeline's
// public members, to see what reaches them.
class RecordingAlgorithm : public Algorithm {
public:
    // Passes null to the base and Init does nothing, so no model is loaded and the outputs stay
    // exactly as set here.
    RecordingAlgorithm() : Algorithm(nullptr)
    {
        // The shape the recorder takes neural outputs from: seven outputs, the sixth of two values.
        m_outputs.assign(7, std::vector<float>());
        m_outputs[5] = {0.25f, 0.75f};
    }
    void Init() override {}
    std::string GetModelVersion() const override { return "Recording"; }
    float GetTensorFlowProportionalOutput(bool) const override { return 0.0f; }
    bool IsDataNeeded(DataType) const override { return false; }
    unsigned GetNumOfSncPackagesInWindow() const override { return 16; }
    const std::vector<std::vector<float>>& GetTensorFlowInputs() const override { return m_inputs; }
    const std::vector<std::vector<float>>& GetTensorFlowOutputs() const override { return m_outputs; }

    // Each Update overload appends its own tag to calls, so a test can tell which one the pipeline
    // chose; the three-window overload also records the three window sizes.
    void Update(const std::vector<SncPackageData>&) override { calls.push_back("snc"); }
    void Update(std::vector<ImuRawPackageData>&&) override { calls.push_back("accRaw"); }
    void Update(const std::vector<SncPackageData>&, const std::vector<ImuNormPackageData>&) override
    {
        calls.push_back("snc+norm");
    }
    void Update(std::vector<SncPackageData>&& snc, std::vector<ImuRawPackageData>&& accRaw,
                std::vector<ImuRawPackageData>&& gyro) override
    {
        calls.push_back("snc+accRaw+gyro " + std::to_string(snc.size()) + " " + std::to_string(accRaw.size()) + " " +
                        std::to_string(gyro.size()));
    }

    std::vector<std::string> calls;
    // Left empty, so the feature vector the pipeline builds from it for the recogniser has no
    // elements.
    std::vector<std::vector<float>> m_inputs;
    std::vector<std::vector<float>> m_outputs;
};

// Built as a model-1 recogniser, but Compute only stores what it receives: a copy of the SNC
// window, the number of feature inputs and the address of the outputs, so a test can compare them
// by identity with the algorithm's own outputs.
class RecordingRecogniser : public BasicGesturesRecognition {
public:
    RecordingRecogniser(std::shared_ptr<Logger> logger, std::shared_ptr<Clicker> clicker)
        : BasicGesturesRecognition(ModelType::BasicWithoutQuaternion, std::move(logger), nullptr, nullptr,
                                   std::move(clicker))
    {
    }
    void Compute(const std::vector<SncPackageData>& sncWindow, const std::vector<float>& inputs,
                 const std::vector<std::vector<float>>& outputs) override
    {
        window = sncWindow;
        inputCount = inputs.size();
        // Keeps the address rather than a copy so a test can prove the outputs were passed by
        // reference; it is only valid while the algorithm that owns them lives.
        outputsSeen = &outputs;
    }
    // Counts calls so a test can tell whether Clear reached this recogniser.
    void Clear() override { ++clears; }

    std::vector<SncPackageData> window;
    size_t inputCount = 0;
    const std::vector<std::vector<float>>* outputsSeen = nullptr;
    int clears = 0;
};

// Counts the norm packages routed to it instead of processing them.
class RecordingClicker : public GesturePressureClicker {
public:
    explicit RecordingClicker(std::shared_ptr<Logger> logger) : GesturePressureClicker(std::move(logger), nullptr) {}
    void UpdateNorm(ImuNormPackageData&) override { ++norms; }
    int norms = 0;
};

// Stands behind the weight estimation's run hook: keeps the first SNC channel
// it is given and answers 2.5.
class EstimatingTraining : public TrainingAlgorithem {
public:
    using TrainingAlgorithem::TrainingAlgorithem;
    // Reads the input named snc_1 with at, which throws if the estimation supplies no such input,
    // and answers 2.5 under out, which a test expects back through the weight callback.
    void Run(const std::map<std::string, std::vector<float>>& inputs, const std::map<std::string, std::vector<int>>&,
             std::map<std::string, std::vector<float>>& outputs) override
    {
        channelOne.push_back(inputs.at("snc_1"));
        outputs["out"] = {2.5f};
    }
    std::vector<std::vector<float>> channelOne;
};

class PipelineTest : public ::testing::Test {
protected:
    // Each test gets a new pipeline whose model and data folders are the same fresh folder; texts
    // is cleared after construction so only log lines from the test body remain.
    void SetUp() override
    {
        logger = std::make_shared<Logger>("test", Logger::Error);
        logger->SetSink([this](const std::string& text) { texts.push_back(text); });
        recorder = std::make_shared<DataRecorder>(logger);
        folder = FreshFolder("tolva_pipeline_tests");
        pipeline = std::make_unique<HandInterfaceRecognition>(folder, folder, logger,
                                                              std::make_shared<Configuration>(logger),
                                                              std::make_shared<Calibration>(logger), recorder);
        texts.clear();
    }

    // Installs the model-output callback directly on the member and keeps both the address of the
    // outputs, to prove they arrive by reference, and a copy, because later updates may change the
    // referenced vectors.
    void CountModelOutputs()
    {
        pipeline->m_onTensorFlowDataReadyCallBack = [this](const std::vector<std::vector<float>>& outputs) {
            outputsSeen.push_back(&outputs);
            outputsCopies.push_back(outputs);
        };
    }

    std::string folder;
    std::shared_ptr<Logger> logger;
    std::vector<std::string> texts;
    std::shared_ptr<DataRecorder> recorder;
    std::unique_ptr<HandInterfaceRecognition> pipeline;
    std::vector<const std::vector<std::vector<float>>*> outputsSeen;
    std::vector<std::vector<std::vector<float>>> outputsCopies;
};

// Checks the five algorithms, four recognisers and four clickers built at construction, which
// types they are, and which clicker each recogniser drives.
TEST_F(PipelineTest, BuildsThePartsOfEveryModel)
{
    auto& algorithms = pipeline->m_algorithms;
    auto& recognisers = pipeline->m_gesturesRecognitions;
    auto& clickers = pipeline->m_clickers;
    ASSERT_EQ(algorithms.size(), 5u);
    ASSERT_EQ(recognisers.size(), 4u);
    ASSERT_EQ(clickers.size(), 4u);
    EXPECT_EQ(recognisers.count(ModelType::Embedded), 0u) << "model Embedded has no recogniser";
    EXPECT_EQ(clickers.count(ModelType::Embedded), 0u) << "model Embedded has no clicker";

    // Three algorithms of the same type must still be separate objects, so state from one model
    // cannot leak into another.
    for (ModelType model : {ModelType::AirMouse, ModelType::BasicWithoutQuaternion, ModelType::Embedded}) {
        EXPECT_NE(dynamic_cast<BasicAlgorithemWithoutQuaternion*>(algorithms[model].get()), nullptr)
            << "model " << static_cast<int>(model);
    }
    EXPECT_NE(algorithms[ModelType::AirMouse], algorithms[ModelType::BasicWithoutQuaternion]);
    EXPECT_NE(algorithms[ModelType::AirMouse], algorithms[ModelType::Embedded]);
    EXPECT_NE(algorithms[ModelType::BasicWithoutQuaternion], algorithms[ModelType::Embedded]);
    EXPECT_NE(dynamic_cast<NeuralClickerAlgorithem*>(algorithms[ModelType::PressureEvaluation].get()), nullptr);
    // Model 4 has no algorithm of its own; its map entry is the very training object the weight
    // estimation holds.
    EXPECT_EQ(algorithms[ModelType::WeightEvaluation], pipeline->m_weightEstimation->m_trainingAlgorithem)
        << "model 4's algorithm is the weight estimation's own";
    // An input count of 3 is taken as the sign that Init ran for each of these algorithms.
    for (ModelType model : {ModelType::AirMouse, ModelType::BasicWithoutQuaternion, ModelType::Embedded}) {
        EXPECT_EQ(algorithms[model]->GetTensorFlowInputs().size(), 3u)
            << "model " << static_cast<int>(model) << " was not initialised";
    }

    EXPECT_NE(dynamic_cast<PressureClicker*>(clickers[ModelType::AirMouse].get()), nullptr);
    for (ModelType model : {ModelType::BasicWithoutQuaternion, ModelType::PressureEvaluation,
                            ModelType::WeightEvaluation}) {
        EXPECT_NE(dynamic_cast<GesturePressureClicker*>(clickers[model].get()), nullptr)
            << "model " << static_cast<int>(model);
    }
    EXPECT_NE(clickers[ModelType::BasicWithoutQuaternion], clickers[ModelType::PressureEvaluation]);
    EXPECT_NE(clickers[ModelType::BasicWithoutQuaternion], clickers[ModelType::WeightEvaluation]);
    EXPECT_NE(clickers[ModelType::PressureEvaluation], clickers[ModelType::WeightEvaluation]);

    // Model 0 alone uses the light recogniser; the loop below skips it when checking for the basic
    // kind.
    EXPECT_NE(dynamic_cast<BasicLightGestureRecognition*>(recognisers[ModelType::AirMouse].get()), nullptr);
    struct Wiring {
        ModelType model;
        ModelType clicker;
    };
    // Each entry pairs a model with the model whose clicker its recogniser must hold.
    const Wiring wiring[] = {
        {ModelType::AirMouse, ModelType::AirMouse},
        {ModelType::BasicWithoutQuaternion, ModelType::BasicWithoutQuaternion},
        {ModelType::PressureEvaluation, ModelType::PressureEvaluation},
        // Model 4's gestures go to model 1's clicker.
        {ModelType::WeightEvaluation, ModelType::BasicWithoutQuaternion},
    };
    for (const Wiring& entry : wiring) {
        GesturesRecognition& recogniser = *recognisers[entry.model];
        EXPECT_EQ(recogniser.GetModelType(), entry.model);
        EXPECT_EQ(recogniser.GetClicker(), clickers[entry.clicker]) << "model " << static_cast<int>(entry.model);
        if (entry.model != ModelType::AirMouse) {
            EXPECT_NE(dynamic_cast<BasicGesturesRecognition*>(&recogniser), nullptr)
                << "model " << static_cast<int>(entry.model);
        }
    }
}

// Construction leaves model 0 current, with proportional control sharing its pressure clicker, and
// registers no consumer, so Enabled starts false.
TEST_F(PipelineTest, AfterConstructionModelZerosPartsAreCurrent)
{
    EXPECT_EQ(pipeline->m_modelType, ModelType::AirMouse);
    EXPECT_EQ(pipeline->m_algorithm, pipeline->m_algorithms[ModelType::AirMouse]);
    EXPECT_EQ(pipeline->m_algorithm->GetNumOfSncPackagesInWindow(), 16u);
    EXPECT_EQ(pipeline->m_algorithm->GetNumOfImuAccNormPackagesInWindow(), 8u);
    EXPECT_NE(dynamic_cast<BasicLightGestureRecognition*>(pipeline->m_gesturesRecognition.get()), nullptr);
    EXPECT_NE(dynamic_cast<PressureClicker*>(pipeline->m_clicker.get()), nullptr);
    EXPECT_EQ(pipeline->m_proportionalControl->m_clicker, pipeline->m_clicker);
    EXPECT_EQ(pipeline->m_proportionalControl->GetModelType(), ModelType::AirMouse);
    EXPECT_FALSE(pipeline->m_navigationCallbackEnabled);
    EXPECT_FALSE(pipeline->m_embeddedLevitapCallbackEnabled);
    EXPECT_FALSE(pipeline->Enabled());
}

// Walks a fixed sequence of selections. A known code makes its own parts current, Embedded changes
// the model type but keeps the previous model's parts, and codes 5 and -1 change nothing. For
// example, after AirMouse then Embedded, m_modelType is Embedded while the algorithm, recogniser
// and clicker are still AirMouse's.
TEST_F(PipelineTest, SelectingAModelMakesItsPartsCurrentAndEmbeddedKeepsThePreviousOnes)
{
    struct Step {
        ModelType selected;
        ModelType partsOf;
    };
    const Step steps[] = {
        {ModelType::BasicWithoutQuaternion, ModelType::BasicWithoutQuaternion},
        {ModelType::Embedded, ModelType::BasicWithoutQuaternion},
        {ModelType::PressureEvaluation, ModelType::PressureEvaluation},
        {ModelType::WeightEvaluation, ModelType::WeightEvaluation},
        {ModelType::AirMouse, ModelType::AirMouse},
        {ModelType::Embedded, ModelType::AirMouse},
        {static_cast<ModelType>(5), ModelType::AirMouse},
        {static_cast<ModelType>(-1), ModelType::AirMouse},
    };
    ModelType current = ModelType::AirMouse;
    for (const Step& step : steps) {
        pipeline->SetModel(step.selected);
        const int code = static_cast<int>(step.selected);
        // Only codes 0 to 4 update the expected model type; any other code must leave the previous
        // one current.
        const bool known = code >= 0 && code <= 4;
        if (known) {
            current = step.selected;
        }
        EXPECT_EQ(pipeline->m_modelType, current) << "after selecting " << code;
        EXPECT_EQ(pipeline->m_proportionalControl->GetModelType(), current) << "after selecting " << code;
        // partsOf is always an existing key, so these lookups insert nothing; the size checks
        // after the loop confirm that SetModel with a refused code did not insert an entry either.
        EXPECT_EQ(pipeline->m_algorithm, pipeline->m_algorithms[step.partsOf]) << "after selecting " << code;
        EXPECT_EQ(pipeline->m_gesturesRecognition, pipeline->m_gesturesRecognitions[step.partsOf])
            << "after selecting " << code;
        EXPECT_EQ(pipeline->m_clicker, pipeline->m_clickers[step.partsOf]) << "after selecting " << code;
        EXPECT_EQ(pipeline->m_proportionalControl->m_clicker, pipeline->m_clicker) << "after selecting " << code;
    }
    EXPECT_EQ(pipeline->m_algorithms.size(), 5u) << "a refused code adds no entry";
    EXPECT_EQ(pipeline->m_gesturesRecognitions.size(), 4u);
    EXPECT_EQ(pipeline->m_clickers.size(), 4u);
    EXPECT_EQ(pipeline->m_algorithm->GetNumOfSncPackagesInWindow(), 16u)
        << "Embedded after AirMouse keeps model 0's window lengths";
}

// The button callback is stored on whichever clicker is current when it is set; later model
// switches neither move it nor copy it to other clickers.
TEST_F(PipelineTest, AButtonCallbackStaysWithTheClickerCurrentAtRegistration)
{
    std::vector<int> first;
    std::vector<int> second;
    pipeline->SetOnAirMouseButtonChangedCallback([&](uint8_t state) { first.push_back(state); });
    EXPECT_TRUE(pipeline->Enabled());

    for (ModelType model : {ModelType::BasicWithoutQuaternion, ModelType::PressureEvaluation,
                            ModelType::WeightEvaluation}) {
        pipeline->SetModel(model);
        // None of the other clickers received the callback registered while model 0 was current,
        // so their presses below reach nothing.
        EXPECT_FALSE(pipeline->m_clickers[model]->m_onButtonChanged) << "model " << static_cast<int>(model);
        pipeline->m_clicker->UpdateButtons(1);
    }
    EXPECT_TRUE(first.empty()) << "no other model's clicker reached the callback";

    pipeline->SetModel(ModelType::BasicWithoutQuaternion);
    // Enabled looks at the current clicker's callback, so it drops to false once a clicker without
    // one becomes current.
    EXPECT_FALSE(pipeline->Enabled()) << "the current clicker has no callback";
    pipeline->SetOnAirMouseButtonChangedCallback([&](uint8_t state) { second.push_back(state); });
    pipeline->m_clicker->UpdateButtons(1);
    EXPECT_EQ(second, std::vector<int>{1});
    // Model 0's clicker still holds the first callback, so one press there reaches first and not
    // second.
    pipeline->m_clickers[ModelType::AirMouse]->UpdateButtons(1);
    EXPECT_EQ(first, std::vector<int>{1}) << "model 0's clicker keeps its own callback";
}

// Same rule for gestures: the callback is set on model 0's recogniser. A gesture from model 1's
// recogniser reaches nothing, and Enabled follows whichever recogniser is current.
TEST_F(PipelineTest, AGestureCallbackStaysWithTheRecogniserCurrentAtRegistration)
{
    std::vector<GestureType> gestures;
    pipeline->m_gesturesRecognition->SetOnGestureReadyCallBack([&](GestureType g) { gestures.push_back(g); });
    pipeline->SetModel(ModelType::BasicWithoutQuaternion);
    EXPECT_FALSE(pipeline->Enabled());
    pipeline->m_gesturesRecognition->UpdateGesture(GestureType::IndexTap);
    EXPECT_TRUE(gestures.empty());
    pipeline->SetModel(ModelType::AirMouse);
    EXPECT_TRUE(pipeline->Enabled());
    pipeline->m_gesturesRecognition->UpdateGesture(GestureType::IndexTap);
    EXPECT_EQ(gestures, std::vector<GestureType>{GestureType::IndexTap});
}

// Switches each consumer on and then off in turn from a disabled pipeline; every consumer except
// the navigation flag makes Enabled true on its own.
TEST_F(PipelineTest, EnabledCountsEveryConsumerButNavigation)
{
    struct Consumer {
        const char* name;
        std::function<void(HandInterfaceRecognition&, bool)> set;
        bool counts;
    };
    const Consumer consumers[] = {
        {"navigation flag", [](HandInterfaceRecognition& p, bool on) { p.m_navigationCallbackEnabled = on; }, false},
        {"pressure callback",
         [](HandInterfaceRecognition& p, bool on) {
             p.SetOnProportionalReadyCallBack(on ? std::function<void(float)>([](float) {}) : nullptr);
         },
         true},
        {"gesture callback",
         [](HandInterfaceRecognition& p, bool on) {
             p.m_gesturesRecognition->SetOnGestureReadyCallBack(
                 on ? std::function<void(GestureType)>([](GestureType) {}) : nullptr);
         },
         true},
        {"model-output callback",
         [](HandInterfaceRecognition& p, bool on) {
             p.m_onTensorFlowDataReadyCallBack =
                 on ? std::function<void(const std::vector<std::vector<float>>&)>(
                          [](const std::vector<std::vector<float>>&) {})
                    : nullptr;
         },
         true},
        {"button callback",
         [](HandInterfaceRecognition& p, bool on) {
             p.SetOnAirMouseButtonChangedCallback(on ? std::function<void(uint8_t)>([](uint8_t) {}) : nullptr);
         },
         true},
        {"Levitap flag", [](HandInterfaceRecognition& p, bool on) { p.m_embeddedLevitapCallbackEnabled = on; }, true},
        {"weight callback",
         [](HandInterfaceRecognition& p, bool on) {
             p.SetOnWeightReadyCallBack(on ? std::function<void(float)>([](float) {}) : nullptr);
         },
         true},
    };
    for (const Consumer& consumer : consumers) {
        // ASSERT stops the test if switching the previous consumer off left Enabled true, which
        // would make the next check meaningless.
        ASSERT_FALSE(pipeline->Enabled()) << "before " << consumer.name;
        consumer.set(*pipeline, true);
        EXPECT_EQ(pipeline->Enabled(), consumer.counts) << consumer.name;
        consumer.set(*pipeline, false);
    }
    EXPECT_FALSE(pipeline->Enabled());
}

// A recording recogniser is placed under model 1. SetHand and Clear reach it only while model 1 is
// current, and model 0's recogniser keeps Left meanwhile.
TEST_F(PipelineTest, SetHandAndClearReachOnlyTheCurrentRecogniser)
{
    auto recogniser = std::make_shared<RecordingRecogniser>(logger, pipeline->m_clickers[ModelType::AirMouse]);
    pipeline->m_gesturesRecognitions[ModelType::BasicWithoutQuaternion] = recogniser;
    pipeline->SetModel(ModelType::BasicWithoutQuaternion);
    pipeline->SetHand(HandType::Right);
    pipeline->Clear();
    EXPECT_EQ(recogniser->GetHand(), HandType::Right);
    EXPECT_EQ(recogniser->clears, 1);
    // Model 0's recogniser must still hold Left, since SetHand went only to the current
    // recogniser.
    EXPECT_EQ(pipeline->m_gesturesRecognitions[ModelType::AirMouse]->GetHand(), HandType::Left);

    pipeline->SetModel(ModelType::AirMouse);
    pipeline->SetHand(HandType::Left);
    pipeline->Clear();
    EXPECT_EQ(recogniser->GetHand(), HandType::Right);
    EXPECT_EQ(recogniser->clears, 1);
}

// Norm packages go to the current clicker only. The swapped-in clicker counts two, one from model
// 1 and one from Embedded after model 1, and none from the package sent while model 0 was current.
TEST_F(PipelineTest, NormPackagesGoToTheCurrentClicker)
{
    auto clicker = std::make_shared<RecordingClicker>(logger);
    pipeline->m_clickers[ModelType::BasicWithoutQuaternion] = clicker;
    ImuNormPackageData norm;
    pipeline->UpdateNorm(norm);
    EXPECT_EQ(clicker->norms, 0);
    pipeline->SetModel(ModelType::BasicWithoutQuaternion);
    // SetModel also hands the newly current clicker to proportional control.
    EXPECT_EQ(pipeline->m_proportionalControl->m_clicker, clicker);
    pipeline->UpdateNorm(norm);
    pipeline->SetModel(ModelType::Embedded);
    pipeline->UpdateNorm(norm);
    EXPECT_EQ(clicker->norms, 2) << "Embedded keeps the clicker of the model before";
}

// Runs the SNC-and-norm update on model 1's real algorithm with a recording recogniser. The
// recogniser must see the same packages, 750 features and the algorithm's own output vector, and
// the callback must get that same vector exactly once.
TEST_F(PipelineTest, TheFirstUpdateRunsAlgorithmThenRecogniserOnTheSameWindowThenTheCallback)
{
    auto recogniser = std::make_shared<RecordingRecogniser>(logger, pipeline->m_clickers[ModelType::AirMouse]);
    pipeline->m_gesturesRecognitions[ModelType::BasicWithoutQuaternion] = recogniser;
    pipeline->SetModel(ModelType::BasicWithoutQuaternion);
    CountModelOutputs();

    const std::vector<SncPackageData> snc = SncWindow();
    // A copy is moved in so snc stays intact for comparing afterwards.
    std::vector<SncPackageData> handed = snc;
    pipeline->Update(1, std::move(handed), NormWindow());

    ASSERT_EQ(recogniser->window.size(), 16u);
    for (size_t p = 0; p < snc.size(); ++p) {
        EXPECT_EQ(recogniser->window[p].channels, snc[p].channels) << "package " << p << " reached the recogniser changed";
    }
    EXPECT_EQ(recogniser->inputCount, 750u) << "the recogniser sees the features of this window";
    const auto& outputs = pipeline->m_algorithm->GetTensorFlowOutputs();
    EXPECT_EQ(recogniser->outputsSeen, &outputs);
    ASSERT_EQ(outputsSeen.size(), 1u);
    EXPECT_EQ(outputsSeen[0], &outputs) << "the outputs are handed on by reference";
    EXPECT_EQ(outputsCopies[0], std::vector<std::vector<float>>(9)) << "nine outputs, all empty";
}

// With an algorithm whose input list is empty, the recogniser is still called and receives a
// feature vector of size 0.
TEST_F(PipelineTest, AnAlgorithmWithoutInputsGivesTheRecogniserAnEmptyFeatureVector)
{
    auto recogniser = std::make_shared<RecordingRecogniser>(logger, pipeline->m_clickers[ModelType::AirMouse]);
    pipeline->m_gesturesRecognition = recogniser;
    auto algorithm = std::make_shared<RecordingAlgorithm>();
    pipeline->m_algorithm = algorithm;
    pipeline->Update(1, SncWindow(), NormWindow());
    EXPECT_EQ(algorithm->calls, std::vector<std::string>{"snc+norm"});
    EXPECT_EQ(recogniser->inputCount, 0u);
}

// One update per overload, each dispatched to the matching Update of the algorithm. Each of the
// three after the SNC-and-norm one records the sixth output's two values into the SncA and SncB
// signals, giving three entries of 0.25 and three of 0.75.
TEST_F(PipelineTest, EveryUpdateButTheFirstReachesTheRecorderAndEveryOneTheOutputCallback)
{
    auto algorithm = std::make_shared<RecordingAlgorithm>();
    pipeline->m_algorithm = algorithm;
    CountModelOutputs();
    // Holds a reference into the recorder, so it shows the signals as they stand after the
    // updates.
    const auto& recorded = recorder->GetSignals(RecordingDataType::NeuralOutputSncA);

    pipeline->Update(1, SncWindow(), NormWindow());
    EXPECT_TRUE(recorded.empty()) << "the SNC and norm update does not record";
    pipeline->Update(2, RawWindow(37));
    pipeline->Update(3, SncWindow());
    pipeline->Update(4, SncWindow(17), RawWindow(37), RawWindow(49));

    EXPECT_EQ(algorithm->calls,
              (std::vector<std::string>{"snc+norm", "accRaw", "snc", "snc+accRaw+gyro 17 37 49"}));
    EXPECT_EQ(recorded, std::vector<float>(3, 0.25f));
    EXPECT_EQ(recorder->GetSignals(RecordingDataType::NeuralOutputSncB), std::vector<float>(3, 0.75f));
    ASSERT_EQ(outputsSeen.size(), 4u) << "one model-output callback per update";
    for (const auto* seen : outputsSeen) {
        EXPECT_EQ(seen, &algorithm->GetTensorFlowOutputs());
    }
}

// Only the SNC-only update estimates a weight, from the window it was given.
TEST_F(PipelineTest, TheSncUpdateHandsItsWindowToTheWeightEstimation)
{
    // Replaces the weight estimation's training object with the recording one, so the estimate
    // becomes 2.5 and its inputs can be inspected.
    auto training = std::make_shared<EstimatingTraining>(folder, folder, logger, 24);
    pipeline->m_weightEstimation->m_trainingAlgorithem = training;
    std::vector<float> weights;
    pipeline->SetOnWeightReadyCallBack([&](float weight) { weights.push_back(weight); });
    pipeline->SetModel(ModelType::WeightEvaluation);

    // A 24-package window, unlike the 16-package default, so the channel comparison below shows
    // the exact window that was passed.
    const std::vector<SncPackageData> snc = SncWindow(24);
    pipeline->Update(1, std::vector<SncPackageData>(snc));
    pipeline->Update(2, SncWindow(), NormWindow());
    pipeline->Update(3, RawWindow(37));
    pipeline->Update(4, SncWindow(), RawWindow(37), RawWindow(49));

    // Channel 0 of all 24 packages laid end to end, 24 × 18 = 432 samples, is what the run hook
    // must have received under snc_1.
    std::vector<float> channelOne;
    for (const SncPackageData& package : snc) {
        channelOne.insert(channelOne.end(), package.channels[0].begin(), package.channels[0].end());
    }
    ASSERT_EQ(training->channelOne.size(), 1u) << "one estimate, from the SNC-only update";
    EXPECT_EQ(training->channelOne[0], channelOne) << "the window reaches the estimation whole";
    EXPECT_EQ(weights, std::vector<float>{2.5f});
}

// The model-output callback fires for models 1, 2 and 4, with each update sized from the current
// algorithm's own window lengths.
TEST_F(PipelineTest, TheModelOutputCallbackFiresWithTheEmptyOutputsOfEveryModel)
{
    CountModelOutputs();
    pipeline->SetModel(ModelType::BasicWithoutQuaternion);
    pipeline->Update(1, SncWindow(), NormWindow());
    pipeline->SetModel(ModelType::PressureEvaluation);
    pipeline->Update(2, RawWindow(pipeline->m_algorithm->GetNumOfImuAccRawPackagesInWindow()));
    pipeline->SetModel(ModelType::WeightEvaluation);
    pipeline->Update(3, SncWindow(pipeline->m_algorithm->GetNumOfSncPackagesInWindow()));
    ASSERT_EQ(outputsCopies.size(), 3u);
    EXPECT_EQ(outputsCopies[0], std::vector<std::vector<float>>(9));
    for (size_t i = 0; i < outputsCopies.size(); ++i) {
        for (const std::vector<float>& output : outputsCopies[i]) {
            if (i == 1) {
                // Model 2's processed outputs keep their fixed shapes, zero until a model answers.
                EXPECT_EQ(output, std::vector<float>(output.size(), 0.0f)) << "model 2 output changed";
            } else {
                EXPECT_TRUE(output.empty()) << "update " << i << ": no model fills an output";
            }
        }
    }
    // Model 2's outputs have entries, unlike model 1's, so the zero check above did test
    // something.
    EXPECT_FALSE(outputsCopies[1].empty());
}

// The setters write through to the callbacks held by proportional control and weight estimation,
// and passing null clears them.
TEST_F(PipelineTest, CallbackSettersReplaceTheCallbacksOfProportionalControlAndWeightEstimation)
{
    float pressure = -1.0f;
    float weight = -1.0f;
    pipeline->SetOnProportionalReadyCallBack([&](float value) { pressure = value; });
    pipeline->SetOnWeightReadyCallBack([&](float value) { weight = value; });
    pipeline->m_proportionalControl->m_onProportionalReady(0.5f);
    pipeline->m_weightEstimation->m_onWeightReadyCallBack(2.0f);
    EXPECT_EQ(pressure, 0.5f);
    EXPECT_EQ(weight, 2.0f);
    pipeline->SetOnProportionalReadyCallBack(nullptr);
    pipeline->SetOnWeightReadyCallBack(nullptr);
    EXPECT_FALSE(pipeline->m_proportionalControl->m_onProportionalReady);
    EXPECT_FALSE(pipeline->m_weightEstimation->m_onWeightReadyCallBack);
}

// Splits captured output into lines and drops empty ones, so blank lines in the log do not shift
// the positions compared below.
std::vector<std::string> Lines(const std::string& output)
{
    std::vector<std::string> lines;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

// Creates a handle through the C bridge on the given folder and captures what it writes to stdout
// while being built; the flush makes buffered output part of the capture before the handle is
// deleted.
std::vector<std::string> StartUpLines(const std::string& folder)
{
    ::testing::internal::CaptureStdout();
    ComputationHandle handle = create_computation(0, folder.c_str(), folder.c_str());
    std::cout.flush();
    const std::string output = ::testing::internal::GetCapturedStdout();
    delete_computation(handle);
    return Lines(output);
}

// Model 0, 1 and 3 each log the basic model file, with model 2's lines in between. A second handle
// on the same folder logs the same lines after one extra first line.
TEST(PipelineStartUp, ANewHandleLogsItsModelFilesInModelOrder)
{
    const std::string folder = FreshFolder("tolva_pipeline_start_up");
    const std::string basic = "InitTensorFlowLight " + folder + "BasicHandInterfaceRecognition.tflite";

    // Between model 1's and model 3's line come the lines of model 2's algorithm.
    const std::vector<std::string> first = StartUpLines(folder);
    ASSERT_GE(first.size(), 3u);
    EXPECT_EQ(first.front(), basic) << "model 0";
    EXPECT_EQ(first[1], basic) << "model 1";
    EXPECT_EQ(first.back(), basic) << "model 3";
    // Each line between model 1's and model 3's must start with the init prefix for this folder;
    // rfind at position 0 is a starts-with test.
    for (size_t i = 2; i + 1 < first.size(); ++i) {
        EXPECT_EQ(first[i].rfind("InitTensorFlowLight " + folder, 0), 0u) << "line " << i << ": " << first[i];
    }

    // The weight estimation is built before any algorithm is initialised, so its
    // line about the weights file, left by the first handle, comes first.
    const std::vector<std::string> second = StartUpLines(folder);
    ASSERT_EQ(second.size(), first.size() + 1);
    EXPECT_EQ(second.front(), "File already exists");
    EXPECT_EQ(std::vector<std::string>(second.begin() + 1, second.end()), first);
}

} // namespace
