#include "Computation/Calibration.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Tolva::Computation;

namespace {

std::shared_ptr<Logger> QuietLogger(std::vector<std::string>* texts = nullptr)
{
    auto logger = std::make_shared<Logger>("test", Logger::Error);
    logger->SetSink([texts](const std::string& text) {
        if (texts) {
            texts->push_back(text);
        }
    });
    return logger;
}

Eigen::VectorXf Embedding(float value)
{
    Eigen::VectorXf embedding(6);
    embedding.setConstant(value);
    return embedding;
}

TEST(CalibrationStore, ReadyOnTheFortyFifthEmbeddingAndThenReportsEveryChange)
{
    auto logger = QuietLogger();
    Calibration store(logger);
    int finished = 0;
    store.m_onCalibrationFinishedCallBack = [&](const std::string&) { ++finished; };
    for (GestureType gesture : {GestureType::Thumb, GestureType::MiddleTap, GestureType::IndexTap}) {
        store.CalibrateGesture(gesture);
        for (int i = 0; i < 15; ++i) {
            store.AddGestureEmbedding(Embedding(static_cast<float>(i)), CalibrationWindowParameters{});
        }
    }
    EXPECT_TRUE(store.GetCurrentGestureCalibration().m_isReady);
    EXPECT_EQ(finished, 1);
    store.AddGestureEmbedding(Embedding(1.0f), CalibrationWindowParameters{});
    EXPECT_EQ(finished, 2);
}

TEST(CalibrationStore, RefineRaisesTheTargetFromTheIndexTapCount)
{
    Calibration store(QuietLogger());
    for (GestureType gesture : {GestureType::MiddleTap, GestureType::IndexTap, GestureType::Thumb}) {
        store.CalibrateGesture(gesture);
        for (int i = 0; i < 15; ++i) {
            store.AddGestureEmbedding(Embedding(0.5f), CalibrationWindowParameters{});
        }
    }
    store.RefineGestureCalibration();
    GestureCalibration& current = store.GetCurrentGestureCalibration();
    EXPECT_EQ(current.m_requiredNumOfSamples, 30);
    EXPECT_TRUE(current.m_isReady) << "readiness waits for the next change";
    EXPECT_FLOAT_EQ(store.GetProgress(), 0.5f);
    store.DeleteLastGestureEmbedding();
    EXPECT_FALSE(current.m_isReady);
}

TEST(CalibrationStore, ProgressOfAnUnusedModelCreatesNothing)
{
    Calibration store(QuietLogger());
    store.Clear();
    store.CalibrateGesture(GestureType::IndexTap);
    EXPECT_EQ(store.GetProgress(), 0.0f);
    EXPECT_TRUE(store.m_gestureCalibrations.empty());
}

TEST(CalibrationStore, ScaleAndBiasApplyOnlyWhileEnabled)
{
    Calibration store(QuietLogger());
    int finished = 0;
    store.m_onCalibrationFinishedCallBack = [&](const std::string&) { ++finished; };
    store.SetPressureCalibration(1.0f, 0.0f);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(store.GetScale(), 2.5f);
    EXPECT_EQ(store.GetBias(), -0.3f);
    store.m_isPressureCalibrationEnabled = true;
    EXPECT_EQ(store.GetScale(), 1.0f);
    EXPECT_EQ(store.GetBias(), 0.0f);
}

TEST(CalibrationStore, ANewStoreSerialisesToTheDefaultDocument)
{
    std::vector<std::string> texts;
    Calibration store(QuietLogger(&texts));
    std::string text;
    store.Serialize(text);
    const std::string hand = "{\"Left\": {\"Embeddings\": {}, \"Grade\": 0}, \"Right\": {\"Embeddings\": {}, \"Grade\": 0}}";
    EXPECT_EQ(text, "{\"Gestures\": {\"AirMouse\": " + hand + ", \"BasicWithoutQuaternion\": " + hand +
                        ", \"None\": " + hand + ", \"PressureEvaluation\": " + hand +
                        "}, \"Pressure\": {\"Bias\": -0.30000001192092896, \"Scale\": 2.5}}");
    EXPECT_EQ(texts, std::vector<std::string>{text}) << "every serialisation is logged";
}

TEST(CalibrationStore, ReadingBackAWrittenDocumentGivesTheSameCalibration)
{
    Calibration store(QuietLogger());
    store.SetModel(ModelType::WeightEvaluation);
    store.CalibrateGesture(GestureType::IndexTap);
    store.AddGestureEmbedding(Embedding(0.1f), CalibrationWindowParameters{});
    store.GetCurrentGestureCalibration().m_grade = 0.75f;
    store.SetPressureCalibration(2.0f, -0.5f);
    std::string text;
    store.Serialize(text);

    Calibration reader(QuietLogger());
    reader.Parse(text);
    for (ModelType model : {ModelType::Embedded, ModelType::WeightEvaluation}) {
        const GestureCalibration& read = reader.m_gestureCalibrations[model][HandType::Left];
        ASSERT_EQ(read.m_gestureEmbeddings.at(GestureType::IndexTap).size(), 1u);
        EXPECT_EQ(read.m_gestureEmbeddings.at(GestureType::IndexTap)[0], Embedding(0.1f));
        EXPECT_EQ(read.m_grade, 0.75f);
    }
    EXPECT_EQ(reader.m_pressureScale, 2.0f);
    EXPECT_EQ(reader.m_pressureBias, -0.5f);
}

TEST(CalibrationStore, ParseOfEmptyOrPartialDocuments)
{
    Calibration store(QuietLogger());
    store.Parse("{}");
    EXPECT_TRUE(store.m_gestureCalibrations.empty());
    EXPECT_EQ(store.m_pressureScale, 2.5f);
    store.Parse("not json");
    EXPECT_TRUE(store.m_gestureCalibrations.empty());
    store.Parse("{\"Pressure\": {\"Scale\": \"2\", \"Bias\": 0.25}}");
    EXPECT_EQ(store.m_pressureScale, 2.5f);
    EXPECT_EQ(store.m_pressureBias, 0.25f);
    store.Parse("{\"Gestures\": {\"AirMouse\": {\"Left\": {\"Embeddings\": {\"Thumb\": [[1, 2, 3, 4, 5, 6, 7, 8], [1, 2]]}}}}}");
    const auto& thumb = store.m_gestureCalibrations[ModelType::AirMouse][HandType::Left].m_gestureEmbeddings.at(GestureType::Thumb);
    ASSERT_EQ(thumb.size(), 1u) << "an embedding shorter than six values is skipped";
    EXPECT_EQ(thumb[0].size(), 6);
    EXPECT_EQ(thumb[0][5], 6.0f);
}

} // namespace
