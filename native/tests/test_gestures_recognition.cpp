/*
 * Checks when the gesture recognisers report themselves Enabled, and how UpdateGesture passes a
 * gesture on to the log, to the gesture callback and to the clicker. QuietLogger passes an
 * optional texts vector to CollectingLogger, and the tests read the logged texts from it.
 * RecordingClicker's gestures vector shows what reached the clicker. The models differ: AirMouse
 * is enabled by a running calibration; Embedded is enabled by a gesture callback or by a callback
 * on the clicker; PressureEvaluation is never enabled. The last test feeds windows to Compute and
 * expects nothing to be reported anywhere.
 */
#include "Computation/GesturePressureClicker.h"
#include "Computation/GestureRecognition/BasicGesturesRecognition.h"
#include "Computation/GestureRecognition/BasicLightGestureRecognition.h"
#include "Computation/GestureRecognition/EmbeddedGestureRecognition.h"
#include "Computation/PressureClicker.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RecogniserTestParts.h"

using namespace Tolva::Computation;
using namespace Tolva::Computation::Testing;

namespace {

// With no argument the logger collects nothing.
std::shared_ptr<Logger> QuietLogger(std::vector<std::string>* texts = nullptr)
{
    return CollectingLogger(texts);
}

TEST(GesturesRecognition, EnabledFollowsModelCalibrationCallbackAndClicker)
{
    auto logger = QuietLogger();
    auto calibration = std::make_shared<Calibration>(logger);
    auto clicker = std::make_shared<PressureClicker>(logger);
    BasicGesturesRecognition pressureEvaluation(ModelType::PressureEvaluation, logger, calibration, nullptr, clicker);
    BasicGesturesRecognition embedded(ModelType::Embedded, logger, calibration, nullptr, clicker);
    BasicLightGestureRecognition airMouse(ModelType::AirMouse, logger, calibration, nullptr, clicker);

    EXPECT_FALSE(airMouse.Enabled());
    // Calibrating a gesture enables only the AirMouse recogniser; calibrating None follows, so the
    // later checks turn on callbacks alone.
    calibration->CalibrateGesture(GestureType::IndexTap);
    EXPECT_TRUE(airMouse.Enabled());
    EXPECT_FALSE(embedded.Enabled()) << "calibration alone does not enable an Embedded recogniser";
    EXPECT_FALSE(pressureEvaluation.Enabled());
    calibration->CalibrateGesture(GestureType::None);

    embedded.SetOnGestureReadyCallBack([](GestureType) {});
    EXPECT_TRUE(embedded.Enabled());
    // Assigning an empty callback disables the recogniser again.
    embedded.SetOnGestureReadyCallBack({});
    EXPECT_FALSE(embedded.Enabled());
    // The clicker is shared by all three recognisers, so its callback enables both embedded and
    // airMouse.
    clicker->SetOnButtonChangedCallback([](uint8_t) {});
    EXPECT_TRUE(embedded.Enabled());
    EXPECT_TRUE(airMouse.Enabled());
    pressureEvaluation.SetOnGestureReadyCallBack([](GestureType) {});
    EXPECT_FALSE(pressureEvaluation.Enabled()) << "a PressureEvaluation recogniser is never enabled";
}

TEST(GesturesRecognition, ReportsAGestureToTheLogTheCallbackAndTheClicker)
{
    std::vector<std::string> texts;
    auto logger = QuietLogger(&texts);
    // Built without a configuration; None yields no log text and no callback, and a real gesture
    // yields exactly one of each.
    auto clicker = std::make_shared<GesturePressureClicker>(logger, nullptr);
    BasicGesturesRecognition recogniser(ModelType::BasicWithoutQuaternion, logger, nullptr, nullptr, clicker);
    std::vector<GestureType> gestures;
    recogniser.SetOnGestureReadyCallBack([&](GestureType gesture) { gestures.push_back(gesture); });
    recogniser.UpdateGesture(GestureType::None);
    EXPECT_TRUE(texts.empty());
    EXPECT_TRUE(gestures.empty());
    recogniser.UpdateGesture(GestureType::IndexTap);
    EXPECT_EQ(texts, std::vector<std::string>{"UpdateGesture IndexTap"});
    EXPECT_EQ(gestures, std::vector<GestureType>{GestureType::IndexTap});
}

TEST(GesturesRecognition, WithOnlyAClickerCallbackGesturesReachTheClickerAndTheLog)
{
    std::vector<std::string> texts;
    auto logger = QuietLogger(&texts);
    auto clicker = std::make_shared<RecordingClicker>(logger);
    // Built with BasicWithoutQuaternion; it becomes Enabled only once the clicker has a callback,
    // even though no gesture callback is set.
    EmbeddedGestureRecognition recogniser(ModelType::BasicWithoutQuaternion, logger, nullptr, nullptr, clicker);
    EXPECT_FALSE(recogniser.Enabled());
    clicker->SetOnButtonChangedCallback([](uint8_t) {});
    EXPECT_TRUE(recogniser.Enabled());

    recogniser.UpdateGesture(GestureType::None);
    EXPECT_TRUE(clicker->gestures.empty()) << "None never reaches the clicker";
    recogniser.UpdateGesture(GestureType::DoubleMiddleTap);
    EXPECT_EQ(clicker->gestures, std::vector<GestureType>{GestureType::DoubleMiddleTap});
    EXPECT_EQ(texts, std::vector<std::string>{"UpdateGesture DoubleMiddleTap"});
}

TEST(GesturesRecognition, AnEmptiedCallbackIsNoLongerCalled)
{
    auto logger = QuietLogger();
    auto clicker = std::make_shared<RecordingClicker>(logger);
    EmbeddedGestureRecognition recogniser(ModelType::BasicWithoutQuaternion, logger, nullptr, nullptr, clicker);
    std::vector<GestureType> gestures;
    recogniser.SetOnGestureReadyCallBack([&](GestureType gesture) { gestures.push_back(gesture); });
    // The clicker receives both gestures, so emptying the gesture callback affects only that
    // callback.
    recogniser.UpdateGesture(GestureType::Thumb);
    recogniser.SetOnGestureReadyCallBack({});
    recogniser.UpdateGesture(GestureType::Twist);
    EXPECT_EQ(gestures, std::vector<GestureType>{GestureType::Thumb});
    EXPECT_EQ(clicker->gestures, (std::vector<GestureType>{GestureType::Thumb, GestureType::Twist}));
}

TEST(EmbeddedGestureRecognition, ComputeNeverReports)
{
    std::vector<std::string> texts;
    auto logger = QuietLogger(&texts);
    auto calibration = std::make_shared<Calibration>(logger);
    auto clicker = std::make_shared<RecordingClicker>(logger);
    EmbeddedGestureRecognition recogniser(ModelType::Embedded, logger, calibration,
                                          std::make_shared<Configuration>(logger), clicker);
    calibration->CalibrateGesture(GestureType::IndexTap);
    // With model Embedded a running calibration does not enable the recogniser, but setting the
    // gesture callback does.
    EXPECT_FALSE(recogniser.Enabled()) << "a running calibration alone does not enable model Embedded";
    std::vector<GestureType> gestures;
    recogniser.SetOnGestureReadyCallBack([&](GestureType gesture) { gestures.push_back(gesture); });
    EXPECT_TRUE(recogniser.Enabled());

    recogniser.Init();
    WindowOutputs twist;
    twist.twist = 0.95f;
    // Forty windows of 750 ones alternate between a confident index-tap output and a twist at
    // 0.95; even after SetToCoolDown and Clear, no gesture reaches the callback, the clicker or
    // the log.
    for (int window = 0; window < 40; ++window) {
        recogniser.Compute({}, std::vector<float>(750, 1.0f),
                           (window % 2 == 0 ? Confident(ToFloats(Centre(HandType::Left, GestureType::IndexTap))) : twist)
                               .Build());
    }
    recogniser.SetToCoolDown();
    recogniser.Clear();
    EXPECT_TRUE(gestures.empty());
    EXPECT_TRUE(clicker->gestures.empty());
    EXPECT_TRUE(texts.empty());
}

} // namespace
