#include "Computation/ComputationManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Computation/Algorithems/BasicAlgorithemWithoutQuaternion.h"
#include "Computation/HandInterfaceRecognition.h"
#include "PayloadBuilders.h"
#include "RecogniserTestParts.h"

using namespace Tolva::Computation;
using namespace Tolva::Computation::Testing;

namespace {

std::string TempFolder()
{
    static const std::string folder = [] {
        const auto path = std::filesystem::temp_directory_path() / "tolva_manager_calibration_tests";
        std::filesystem::create_directories(path);
        return path.string() + "/";
    }();
    return folder;
}

// Stands in for the model stage: every update gives the scripted window's
// outputs and a first input of 750 values of 0.5.
class ScriptedModel : public BasicAlgorithemWithoutQuaternion {
public:
    using BasicAlgorithemWithoutQuaternion::BasicAlgorithemWithoutQuaternion;

    void Update(const std::vector<SncPackageData>&, const std::vector<ImuNormPackageData>&) override
    {
        m_inputs[0].assign(750, 0.5f);
        m_outputs = next.Build();
        ++updates;
    }

    WindowOutputs next;
    int updates = 0;
};

// Reaches the pipeline, to put the scripted model in.
class CalibratingManager : public ComputationManager {
public:
    using ComputationManager::ComputationManager;
    using ComputationManager::GetHandInterfaceRecognition;
};

// Embedding clusters: MiddleTap, IndexTap and Thumb at 5 on axes 0, 1 and 2,
// `offset` along axis 5. Every value prints exactly.
std::vector<float> Near(GestureType gesture, float offset)
{
    std::vector<float> point(6, 0.0f);
    point[static_cast<std::size_t>(gesture) - 1] = 5.0f;
    point[5] = offset;
    return point;
}

// A confident window of the gesture whose embedding is `embedding`, with the
// default classifier's point at the Thumb centre and a gesture energy of 90.
WindowOutputs Window(const std::vector<float>& embedding)
{
    WindowOutputs window = Confident(ToFloats(Centre(HandType::Left, GestureType::Thumb)));
    window.localization = {0.5f, 0.3f};
    window.embeddingLeft = embedding;
    window.segmentation = std::vector<float>(50, 0.4f);
    return window;
}

// A multiple of 0.25 as JSON text, whatever the locale.
std::string Quarters(float value)
{
    const long quarters = std::lround(value * 4.0f);
    static const char* const fractions[] = {"", ".25", ".5", ".75"};
    return std::to_string(quarters / 4) + fractions[quarters % 4];
}

// A stored document of model BasicWithoutQuaternion, left hand: `count`
// embeddings per gesture, grade 0.25, scale 2 and bias -0.125.
std::string StoredDocument(int count)
{
    auto list = [count](GestureType gesture) {
        std::string text = "[";
        for (int i = 0; i < count; ++i) {
            const std::vector<float> point = Near(gesture, 0.25f * static_cast<float>(i));
            text += i == 0 ? "[" : ", [";
            for (std::size_t v = 0; v < point.size(); ++v) {
                text += (v == 0 ? "" : ", ") + Quarters(point[v]);
            }
            text += "]";
        }
        return text + "]";
    };
    return R"({"Gestures": {"BasicWithoutQuaternion": {"Left": {"Embeddings": {"IndexTap": )" +
           list(GestureType::IndexTap) + R"(, "MiddleTap": )" + list(GestureType::MiddleTap) + R"(, "Thumb": )" +
           list(GestureType::Thumb) + R"(}, "Grade": 0.25}}}, "Pressure": {"Bias": -0.125, "Scale": 2}})";
}

class ManagerCalibration : public ::testing::Test {
protected:
    void SetUp() override
    {
        HandInterfaceRecognition* pipeline = manager.GetHandInterfaceRecognition();
        ASSERT_NE(pipeline, nullptr);
        model->Init();
        pipeline->m_algorithms[ModelType::BasicWithoutQuaternion] = model;
        manager.SetModel(ModelType::BasicWithoutQuaternion);
        ASSERT_EQ(pipeline->m_algorithm, model);

        manager.SetOnGestureReadyCallBack([this](GestureType gesture) { reported.push_back(gesture); });
        manager.SetOnCalibrationChangedCallback([this](GestureType gesture,
                                                       const CalibrationWindowParameters& parameters) {
            changed.push_back(gesture);
            qualities.push_back(parameters.windowQuality);
            // A deletion describes no window.
            const AccumulationDataForInCalibration* window = parameters.windowData;
            sncWindows.push_back(window ? window->sncWindow.size() : 0u);
            newestSnc.push_back(window && !window->sncWindow.empty() ? window->sncWindow.back().timestamp : 0u);
        });
        manager.SetOnCalibrationFinishedCallback([this](const std::string& text) { documents.push_back(text); });
        FillWindows();
        ASSERT_EQ(model->updates, 1);
    }

    // Full windows after a clearing: 8 norm packages, then 16 SNC packages, the
    // last of which runs one update.
    void FillWindows()
    {
        for (int i = 0; i < 8; ++i) {
            manager.HandleData(ImuNormPayload(NormPattern(i), static_cast<std::uint32_t>(i)));
        }
        for (int i = 0; i < 15; ++i) {
            NextSnc();
        }
        Quiet(1);
    }

    void NextSnc()
    {
        manager.HandleData(SncPayload16(Snc16Pattern(static_cast<int>(timestamp)), timestamp, false));
        ++timestamp;
    }

    // One update: the next SNC package with the model giving `outputs`.
    void Update(const WindowOutputs& outputs)
    {
        model->next = outputs;
        NextSnc();
    }

    void Quiet(int updates)
    {
        for (int i = 0; i < updates; ++i) {
            Update(WindowOutputs());
        }
    }

    // One whole gesture window; returns the time stamp of the SNC package of its
    // first collected window, which, all windows being centred alike, is the one
    // handed to a running calibration.
    std::uint32_t Gesture(const WindowOutputs& outputs)
    {
        const std::uint32_t firstCollected = timestamp + 1;
        for (int i = 0; i <= 10; ++i) {
            Update(outputs);
        }
        Quiet(25);
        return firstCollected;
    }

    std::vector<std::string> errors;
    std::shared_ptr<Logger> logger = CollectingLogger(&errors);
    CalibratingManager manager{0, TempFolder(), TempFolder(), logger, std::make_shared<Configuration>(logger)};
    std::shared_ptr<ScriptedModel> model = std::make_shared<ScriptedModel>(TempFolder(), logger);
    std::uint32_t timestamp = 0;
    std::vector<GestureType> reported;
    std::vector<GestureType> changed;
    std::vector<WindowQualityType> qualities;
    std::vector<std::size_t> sncWindows;
    std::vector<std::uint32_t> newestSnc;
    std::vector<std::string> documents;
};

// A stored document of twelve per gesture is set back, three calibration
// windows per gesture complete it, the finished document comes out, and the
// calibration then decides the same gesture windows the default classifier
// decides otherwise.
TEST_F(ManagerCalibration, AWholeCalibrationThroughTheManager)
{
    manager.SetCalibration(StoredDocument(12));
    EXPECT_FALSE(manager.IsGestureCalibrationReady());

    std::vector<std::uint32_t> handed;
    std::vector<GestureType> expectedChanges;
    std::vector<std::vector<float>> calibrated;
    for (GestureType gesture : {GestureType::MiddleTap, GestureType::IndexTap, GestureType::Thumb}) {
        manager.CalibrateGesture(gesture);
        EXPECT_FLOAT_EQ(manager.GetCalibrationProgress(), 12.0f / 15.0f);
        for (int i = 0; i < 3; ++i) {
            calibrated.push_back(Near(gesture, 0.5f + 0.25f * static_cast<float>(i)));
            handed.push_back(Gesture(Window(calibrated.back())));
            expectedChanges.push_back(gesture);
            EXPECT_FLOAT_EQ(manager.GetCalibrationProgress(), static_cast<float>(13 + i) / 15.0f);
            EXPECT_EQ(documents.size(), gesture == GestureType::Thumb && i == 2 ? 1u : 0u);
        }
    }
    EXPECT_EQ(changed, expectedChanges);
    EXPECT_EQ(qualities, std::vector<WindowQualityType>(9, WindowQualityType::Good));
    EXPECT_EQ(sncWindows, std::vector<std::size_t>(9, 16u)) << "each window description carries its SNC window";
    EXPECT_EQ(newestSnc, handed);
    EXPECT_TRUE(reported.empty()) << "calibration gestures are not reported";
    EXPECT_TRUE(manager.IsGestureCalibrationReady());
    EXPECT_FALSE(manager.IsGestureCalibrationEnabled());

    ASSERT_EQ(documents.size(), 1u);
    const nlohmann::json document = nlohmann::json::parse(documents[0]);
    const nlohmann::json& left = document.at("Gestures").at("BasicWithoutQuaternion").at("Left");
    EXPECT_EQ(left.at("Grade"), 0.25);
    EXPECT_EQ(document.at("Pressure").at("Scale"), 2.0);
    EXPECT_EQ(document.at("Pressure").at("Bias"), -0.125);
    int next = 0;
    for (const char* key : {"MiddleTap", "IndexTap", "Thumb"}) {
        const nlohmann::json& list = left.at("Embeddings").at(key);
        ASSERT_EQ(list.size(), 15u) << key;
        for (int i = 12; i < 15; ++i) {
            const std::vector<float>& want = calibrated[static_cast<std::size_t>(next++)];
            ASSERT_EQ(list[static_cast<std::size_t>(i)].size(), 6u) << key;
            for (std::size_t v = 0; v < 6; ++v) {
                EXPECT_EQ(list[static_cast<std::size_t>(i)][v].get<double>(), static_cast<double>(want[v]))
                    << key << " embedding " << i;
            }
        }
    }
    EXPECT_NE(std::find(errors.begin(), errors.end(), documents[0]), errors.end()) << "the document is logged";

    manager.CalibrateGesture(GestureType::None);
    const WindowOutputs indexTap = Window(Near(GestureType::IndexTap, 0.1f));
    Gesture(indexTap);
    manager.SetIsGestureCalibrationEnabled(true);
    Gesture(indexTap);
    manager.ClearGestureCalibration();
    EXPECT_FALSE(manager.IsGestureCalibrationReady());
    Gesture(indexTap);
    manager.SetCalibration(documents[0]);
    EXPECT_TRUE(manager.IsGestureCalibrationReady());
    EXPECT_FALSE(manager.IsGestureCalibrationEnabled()) << "a document read is not enabled";
    Gesture(indexTap);
    manager.SetIsGestureCalibrationEnabled(true);
    Gesture(indexTap);
    const std::vector<GestureType> expected = {GestureType::Thumb, GestureType::IndexTap, GestureType::Thumb,
                                               GestureType::Thumb, GestureType::IndexTap};
    EXPECT_EQ(reported, expected) << "default, calibrated, cleared, read back but not enabled, enabled";
    EXPECT_EQ(changed.size(), 9u);
    EXPECT_EQ(documents.size(), 1u);
}

// The cool-down reaches the current model's recogniser: a gesture window it cuts
// short decides nothing, where the same window left alone is decided.
TEST_F(ManagerCalibration, CoolDownDropsTheOpenGestureWindowOfTheCurrentModel)
{
    const WindowOutputs window = Window(Near(GestureType::IndexTap, 0.0f));
    Gesture(window);
    ASSERT_EQ(reported, std::vector<GestureType>{GestureType::Thumb});

    for (int i = 0; i < 3; ++i) {
        Update(window);
    }
    manager.SetToCoolDown();
    Quiet(30);
    EXPECT_EQ(reported, std::vector<GestureType>{GestureType::Thumb}) << "the cut window decided";

    Gesture(window);
    EXPECT_EQ(reported, (std::vector<GestureType>{GestureType::Thumb, GestureType::Thumb}))
        << "the recogniser takes the next gesture";
}

// The calibration operations act on the calibration of the current model and
// hand, and asking after one never used leaves an empty one in the store.
TEST_F(ManagerCalibration, OperationsFollowTheCurrentModelAndHand)
{
    manager.SetCalibration(StoredDocument(15));
    EXPECT_TRUE(manager.IsGestureCalibrationReady());
    manager.SetHand(HandType::Right);
    EXPECT_FALSE(manager.IsGestureCalibrationReady());
    manager.SetHand(HandType::Left);
    manager.SetIsGestureCalibrationEnabled(true);
    manager.SetModel(ModelType::AirMouse);
    EXPECT_FALSE(manager.IsGestureCalibrationEnabled());
    EXPECT_FALSE(manager.IsGestureCalibrationReady()) << "never calibrated";
    manager.SetModel(ModelType::BasicWithoutQuaternion);
    EXPECT_TRUE(manager.IsGestureCalibrationEnabled());

    manager.CalibrateGesture(GestureType::IndexTap);
    FillWindows();
    Gesture(Window(Near(GestureType::IndexTap, 9.0f)));
    ASSERT_EQ(documents.size(), 1u) << "an addition to a ready calibration";
    const nlohmann::json document = nlohmann::json::parse(documents[0]);
    EXPECT_EQ(document.at("Gestures").at("AirMouse").at("Left"), nlohmann::json::parse(R"({"Embeddings": {}, "Grade": 0})"))
        << "the calibration asked after is in the store, empty";
    EXPECT_EQ(document.at("Gestures").at("BasicWithoutQuaternion").at("Left").at("Embeddings").at("IndexTap").size(),
              16u);

    manager.DeleteLastGestureEmbedding();
    EXPECT_EQ(documents.size(), 2u) << "still ready";
    EXPECT_FLOAT_EQ(manager.GetCalibrationProgress(), 1.0f);
    manager.RefineGestureCalibration();
    EXPECT_FLOAT_EQ(manager.GetCalibrationProgress(), 0.5f) << "15 IndexTap + 15 required";
    EXPECT_TRUE(manager.IsGestureCalibrationReady()) << "until the next change";
    manager.DeleteLastGestureEmbedding();
    EXPECT_FALSE(manager.IsGestureCalibrationReady());
    EXPECT_EQ(documents.size(), 2u);
    EXPECT_EQ(changed, (std::vector<GestureType>{GestureType::IndexTap, GestureType::IndexTap, GestureType::IndexTap}));
    EXPECT_EQ(sncWindows, (std::vector<std::size_t>{16u, 0u, 0u})) << "a deletion describes no window";

    manager.ClearGestureCalibration(GestureType::IndexTap);
    EXPECT_EQ(manager.GetCalibrationProgress(), 0.0f);
    manager.ClearGestureCalibration();
    EXPECT_FALSE(manager.IsGestureCalibrationReady());
    EXPECT_TRUE(manager.IsGestureCalibrationEnabled()) << "clearing keeps the enabled flag";
    EXPECT_TRUE(reported.empty());
}

} // namespace
