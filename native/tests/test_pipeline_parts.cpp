/*
 * Unit tests for the computation pipeline parts. PressureClicker turns a pressure stream into
 * button presses and releases through a callback. GesturePressureClicker gets the same checks on
 * swapping callbacks. ProportionalControl decides when it is enabled for each model type, keeps
 * the largest and smallest sampled values, and writes scale and bias into a shared Calibration
 * when calibration mode goes back to Off. Each test builds its own objects, so no state carries
 * over between tests.
 */
#include "Computation/Calibration.h"
#include "Computation/GesturePressureClicker.h"
#include "Computation/PressureClicker.h"
#include "Computation/ProportionalControl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Tolva::Computation;

namespace {

// Builds a logger whose sink collects messages into texts when a vector is given and drops them
// otherwise, so tests can check the log text without printing it.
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

TEST(PressureClicker, PressesAboveSixTenthsAndReleasesBelowOneTenth)
{
    struct Sequence {
        std::vector<float> pressures;
        std::vector<int> buttons;
    };
    // Each pair lists pressures fed in order and the button states expected. A pressure of exactly
    // 0.6 does not press and exactly 0.1 does not release, while 0.61 and 0.09 cross the
    // thresholds.
    const std::vector<Sequence> sequences = {
        {{0.7f, 0.5f, 0.3f, 0.05f}, {1, 0}},
        {{0.7f, 0.9f}, {1}},
        {{0.6f}, {}},
        {{0.7f, 0.1f}, {1}},
        {{0.61f, 0.09f, 0.61f}, {1, 0, 1}},
    };
    for (const Sequence& sequence : sequences) {
        // A fresh clicker for each sequence, so every sequence starts from Idle.
        PressureClicker clicker(QuietLogger());
        std::vector<int> buttons;
        clicker.SetOnButtonChangedCallback([&](uint8_t state) { buttons.push_back(state); });
        for (float pressure : sequence.pressures) {
            clicker.UpdatePressure(pressure);
        }
        // The first pressure identifies which sequence failed.
        EXPECT_EQ(buttons, sequence.buttons) << "first pressure " << sequence.pressures[0];
    }
}

TEST(PressureClicker, WithoutACallbackPressureChangesNothing)
{
    PressureClicker clicker(QuietLogger());
    clicker.UpdatePressure(1.0f);
    // Even a full pressure of 1.0 leaves the state Idle when no callback is set.
    EXPECT_EQ(clicker.GetState(), PressureClicker::Idle);
}

TEST(PressureClicker, ReplacingTheCallbackWhilePressedReleasesThroughTheNewOne)
{
    PressureClicker clicker(QuietLogger());
    std::vector<int> first;
    std::vector<int> second;
    clicker.SetOnButtonChangedCallback([&](uint8_t state) { first.push_back(state); });
    clicker.UpdatePressure(0.9f);
    // Swapping the callback while pressed sends the release to the new callback, not the old one,
    // and returns the state to Idle.
    clicker.SetOnButtonChangedCallback([&](uint8_t state) { second.push_back(state); });
    EXPECT_EQ(first, std::vector<int>{1});
    EXPECT_EQ(second, std::vector<int>{0});
    EXPECT_EQ(clicker.GetState(), PressureClicker::Idle);
}

TEST(GesturePressureClicker, ReplacingTheCallbackReportsNothing)
{
    GesturePressureClicker clicker(QuietLogger(), nullptr);
    std::vector<int> buttons;
    clicker.SetOnButtonChangedCallback([&](uint8_t state) { buttons.push_back(state); });
    // Unlike PressureClicker, swapping the callback here reports nothing; only UpdateButtons
    // reaches the callback.
    clicker.SetOnButtonChangedCallback([&](uint8_t state) { buttons.push_back(state); });
    EXPECT_TRUE(buttons.empty());
    clicker.UpdateButtons(1);
    EXPECT_EQ(buttons, std::vector<int>{1});
}

TEST(ProportionalControl, EnabledRulesPerModel)
{
    auto logger = QuietLogger();
    auto clicker = std::make_shared<PressureClicker>(logger);
    ProportionalControl control(logger, std::make_shared<Calibration>(logger), nullptr, clicker);
    // Off until the clicker has a button callback.
    EXPECT_FALSE(control.Enabled());
    clicker->SetOnButtonChangedCallback([](uint8_t) {});
    EXPECT_TRUE(control.Enabled()) << "AirMouse with a button callback";
    control.SetModelType(ModelType::Embedded);
    EXPECT_FALSE(control.Enabled()) << "Embedded needs the pressure callback itself";
    // Setting the proportional callback directly is what enables the Embedded model.
    control.m_onProportionalReady = [](float) {};
    EXPECT_TRUE(control.Enabled());
    // PressureEvaluation stays disabled even with both callbacks set.
    control.SetModelType(ModelType::PressureEvaluation);
    EXPECT_FALSE(control.Enabled());
}

TEST(ProportionalControl, SizedQueuesKeepTheLargestOrSmallestThirty)
{
    // Null calibration and clicker are enough here, since only the two queues are used.
    ProportionalControl control(QuietLogger(), nullptr, nullptr, nullptr);
    for (int value = 1; value <= 31; ++value) {
        control.m_maxValues.Push(static_cast<float>(value));
        control.m_minValues.Push(static_cast<float>(value));
    }
    EXPECT_EQ(control.m_maxValues.Size(), 30u);
    // Pushing 1 to 31 keeps the largest thirty, 2 to 31, for an average of 16.5. The smallest
    // thirty, 1 to 30, average 15.5.
    EXPECT_FLOAT_EQ(control.m_maxValues.GetAverage(), 16.5f);
    EXPECT_FLOAT_EQ(control.m_minValues.GetAverage(), 15.5f);
}

TEST(ProportionalControl, CalibrationModesRestoreDefaultsClearAndComputeScaleAndBias)
{
    std::vector<std::string> texts;
    auto logger = QuietLogger(&texts);
    auto calibration = std::make_shared<Calibration>(logger);
    ProportionalControl control(logger, calibration, nullptr, nullptr);
    control.SetCalibrationMode(ProportionalControl::Minimum);
    // Entering Minimum logs a restore to defaults followed by clearing the minimum values.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Proportional calibration set to defalt");
    EXPECT_EQ(texts[1], "Proportional calibration clear min");

    control.m_minValues.Push(0.2f);
    control.SetCalibrationMode(ProportionalControl::Off);
    // With only the minimum collected, Off leaves the stored scale of 2.5 unchanged.
    EXPECT_EQ(calibration->m_pressureScale, 2.5f) << "one collection empty: nothing computed";

    control.SetCalibrationMode(ProportionalControl::Maximum);
    control.m_maxValues.Push(0.8f);
    control.SetCalibrationMode(ProportionalControl::Minimum);
    // The 0.2 minimum pushed earlier also survives both the Off and the Maximum switch, so the
    // next Off has both values to use.
    EXPECT_EQ(control.m_maxValues.Size(), 1u) << "switching between the modes keeps what was collected";
    control.SetCalibrationMode(ProportionalControl::Off);
    // scale = 1.2 / (0.8 - 0.2), bias = (1.1 * 0.2 + 0.1 * 0.8) / (0.2 - 0.8)
    EXPECT_FLOAT_EQ(calibration->m_pressureScale, 2.0f);
    EXPECT_FLOAT_EQ(calibration->m_pressureBias, -0.5f);
    EXPECT_EQ(control.GetCalibrationMode(), ProportionalControl::Off);
}

TEST(ProportionalControl, EqualAveragesKeepTheStoredScaleAndBias)
{
    auto logger = QuietLogger();
    auto calibration = std::make_shared<Calibration>(logger);
    ProportionalControl control(logger, calibration, nullptr, nullptr);
    control.m_minValues.Push(0.5f);
    control.m_maxValues.Push(0.5f);
    // Both averages are 0.5, so the denominator would be zero and the stored scale of 2.5 and bias
    // of -0.3 stay in place.
    control.SetCalibrationMode(ProportionalControl::Off);
    EXPECT_EQ(calibration->m_pressureScale, 2.5f);
    EXPECT_EQ(calibration->m_pressureBias, -0.3f);
}

} // namespace
