/*
 * Tests the pressure clicker's button logic: pressure above six tenths presses, pressure below one
 * tenth releases, and each edge is reported once through the button callback and logged as three
 * lines. The fixture routes the shared logger into lines, and Listen routes reported states into
 * buttons. Other tests replace the callback while pressed and while released, re-enter the current
 * state, send pressure with no callback, and feed gestures and norm data, none of which moves the
 * button.
 */
#include "Computation/PressureClicker.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Tolva::Computation;

namespace {

const std::string kStars(60, '*');
const std::string kHyphens(80, '-');

class PressureClickerTest : public ::testing::Test {
protected:
    PressureClickerTest()
    {
        // The sink is installed in the constructor body, after clicker has already been built from
        // this logger, so only lines written after construction are captured.
        logger->SetSink([this](const std::string& text) { lines.push_back(text); });
    }

    void Listen()
    {
        clicker.SetOnButtonChangedCallback([this](uint8_t state) { buttons.push_back(state); });
    }

    std::shared_ptr<Logger> logger = std::make_shared<Logger>("test", Logger::Debug);
    std::vector<std::string> lines;
    PressureClicker clicker{logger};
    std::vector<int> buttons;
};

TEST_F(PressureClickerTest, PressesAboveSixTenthsAndReleasesBelowOneTenth)
{
    struct Sequence {
        std::vector<float> pressures;
        std::vector<int> buttons;
    };
    // The bounds are strict: 0.6 alone never presses and 0.1 after a press never releases, while
    // 0.61, 0.09, 0.61 gives press, release, press.
    const std::vector<Sequence> sequences = {
        {{0.7f, 0.5f, 0.3f, 0.05f}, {1, 0}},
        {{0.7f, 0.9f}, {1}},
        {{0.6f}, {}},
        {{0.7f, 0.1f}, {1}},
        {{0.61f, 0.09f, 0.61f}, {1, 0, 1}},
    };
    for (const Sequence& sequence : sequences) {
        // Each sequence gets its own clicker, so a press left by one sequence cannot carry into
        // the next.
        PressureClicker fresh(logger);
        std::vector<int> reported;
        fresh.SetOnButtonChangedCallback([&](uint8_t state) { reported.push_back(state); });
        for (float pressure : sequence.pressures) {
            fresh.UpdatePressure(pressure);
        }
        EXPECT_EQ(reported, sequence.buttons) << "first pressure " << sequence.pressures[0];
    }
}

TEST_F(PressureClickerTest, APressAndAReleaseWriteTheirLines)
{
    Listen();
    // Drops whatever was logged before the two updates.
    lines.clear();
    clicker.UpdatePressure(0.7f);
    clicker.UpdatePressure(0.05f);
    // Each update logs its input, and only an edge adds the state and action lines; the text is
    // matched exactly, with two spaces before GestureHappend and one before Idle.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "AirMouse::UpdatePressure = 0.7", kStars + "  GestureHappend : ", kHyphens + " Press",
                         "AirMouse::UpdatePressure = 0.05", kStars + " Idle : ", kHyphens + " Release"}));
}

TEST_F(PressureClickerTest, WithoutACallbackPressureChangesNothing)
{
    // Even 100, far above the press bound, leaves the state Idle and logs nothing while no
    // callback is set.
    for (float pressure : {0.7f, 1.0f, 100.0f}) {
        clicker.UpdatePressure(pressure);
    }
    EXPECT_EQ(clicker.GetState(), PressureClicker::Idle);
    EXPECT_TRUE(lines.empty());
}

TEST_F(PressureClickerTest, ReplacingTheCallbackWhilePressedReleasesThroughTheNewOne)
{
    // One pass uses a real replacement and one an empty std::function. Both drop the clicker to
    // Idle and log the release, but only a real replacement receives the 0.
    for (bool newCallbackSet : {true, false}) {
        PressureClicker pressedClicker(logger);
        std::vector<int> first;
        std::vector<int> second;
        pressedClicker.SetOnButtonChangedCallback([&](uint8_t state) { first.push_back(state); });
        pressedClicker.UpdatePressure(0.9f);
        lines.clear();
        std::function<void(uint8_t)> replacement;
        if (newCallbackSet) {
            replacement = [&](uint8_t state) { second.push_back(state); };
        }
        pressedClicker.SetOnButtonChangedCallback(replacement);
        EXPECT_EQ(first, std::vector<int>{1});
        EXPECT_EQ(second, newCallbackSet ? std::vector<int>{0} : std::vector<int>{});
        EXPECT_EQ(lines, (std::vector<std::string>{kStars + " Idle : ", kHyphens + " Release"}))
            << "new callback set: " << newCallbackSet;
        EXPECT_EQ(pressedClicker.GetState(), PressureClicker::Idle);
    }
}

TEST_F(PressureClickerTest, ReplacingTheCallbackWhileReleasedReportsNothing)
{
    Listen();
    lines.clear();
    Listen();
    EXPECT_TRUE(buttons.empty());
    EXPECT_TRUE(lines.empty());
}

TEST_F(PressureClickerTest, EnteringTheCurrentStateDoesNothing)
{
    Listen();
    // For each state, the first UpdateState moves into it (from Idle to GestureHappend, a press).
    // The repeated call after the clear must log and report nothing.
    for (PressureClicker::State state : {PressureClicker::Idle, PressureClicker::GestureHappend}) {
        clicker.UpdateState(state);
        lines.clear();
        buttons.clear();
        clicker.UpdateState(state);
        EXPECT_TRUE(lines.empty()) << "state " << state;
        EXPECT_TRUE(buttons.empty()) << "state " << state;
        EXPECT_EQ(clicker.GetState(), state);
    }
}

TEST_F(PressureClickerTest, GesturesAndNormNeverMoveTheButton)
{
    Listen();
    for (bool pressed : {false, true}) {
        if (pressed) {
            clicker.UpdatePressure(0.9f);
        }
        lines.clear();
        buttons.clear();
        ImuNormPackageData norm;
        norm.values.assign(8, 5.0f);
        // Every gesture code from 0 to 14 is fed, first while released and then while held by the
        // 0.9 press.
        for (int code = 0; code <= 14; ++code) {
            clicker.UpdateGesture(static_cast<GestureType>(code));
        }
        clicker.UpdateNorm(norm);
        EXPECT_EQ(clicker.GetState(), pressed ? PressureClicker::GestureHappend : PressureClicker::Idle);
        EXPECT_TRUE(lines.empty());
        EXPECT_TRUE(buttons.empty());
    }
}

} // namespace
