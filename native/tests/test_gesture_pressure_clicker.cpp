/*
 * Drives GesturePressureClicker with pressure values, gestures and norm packages while the fixture
 * controls the clock, and checks the clicker's state, its button reports and its log lines. The
 * fixture routes logger output into lines and the button callback into buttons, and gives the
 * clicker a lambda that returns now, so time moves only through Wait. Scenario tables are lists of
 * Step values built by P, G and N. For each step the clock moves, one input is fed, and the test
 * checks the state and only the buttons that input reported. The TEST_F cases cover log text, fast
 * mode, high-norm blocks, the pressure window, entering a state again and replacing the callback.
 */
#include "Computation/GesturePressureClicker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace Tolva::Computation;
using State = GesturePressureClicker::State;

namespace {

// Prefix of each state's log line; kHyphens below prefixes the Press and Release lines.
const std::string kStars(60, '*');
const std::string kHyphens(80, '-');

// Time moves only when a test says so.
class GesturePressureClickerTest : public ::testing::Test {
protected:
    // The sink is installed before any test body runs, so every text the clicker logs is
    // collected, including texts logged while the callback is being set.
    GesturePressureClickerTest()
    {
        logger->SetSink([this](const std::string& text) { lines.push_back(text); });
    }

    // Setting the callback sends the clicker to Idle and writes its Idle line, as the replacement
    // test below shows, so lines is cleared afterwards and each test starts with an empty log.
    void Listen()
    {
        clicker.SetOnButtonChangedCallback([this](uint8_t state) { buttons.push_back(state); });
        lines.clear();
    }

    void Wait(double seconds)
    {
        // Converts fractional seconds to nanoseconds, so Wait(0.05) adds 50,000,000 ns; any part
        // below a nanosecond is dropped by duration_cast.
        now += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
    }

    void Norm(float value, int count)
    {
        // Fills the package with count copies of value, so Norm(0.95f, 12) delivers twelve equal
        // norm values in one update.
        ImuNormPackageData package;
        package.values.assign(static_cast<size_t>(count), value);
        clicker.UpdateNorm(package);
    }

    // Pressure 1 rises from the fresh 0 and a tap presses: the window maximum is 1.
    void PressAtFullPressure()
    {
        clicker.UpdatePressure(1.0f);
        clicker.UpdateGesture(GestureType::IndexTap);
        ASSERT_EQ(clicker.GetState(), State::GestureHappend);
        ASSERT_EQ(buttons, std::vector<int>{1});
    }

    std::shared_ptr<Logger> logger = std::make_shared<Logger>("test", Logger::Debug);
    std::vector<std::string> lines;
    std::shared_ptr<Configuration> configuration = std::make_shared<Configuration>(logger);
    std::chrono::nanoseconds now = std::chrono::seconds(1000);
    // Members are initialized in declaration order, so logger, configuration and now already exist
    // when the clicker is built and captures the clock lambda.
    GesturePressureClicker clicker{logger, configuration, [this] { return now; }};
    std::vector<int> buttons;
};

// One input of a scenario: the clock moves by `wait` seconds, then the input
// arrives; the clicker must then be in `state` and have reported `buttons`.
struct Step {
    // wait is in seconds and is applied before the input; value is used by Pressure and Norm
    // steps, gesture only by Gesture steps, and count only by Norm steps.
    enum Input { Pressure, Gesture, Norm };
    double wait;
    Input input;
    float value;
    State state;
    std::vector<int> buttons;
    GestureType gesture = GestureType::None;
    int count = 1;
};

// Aggregate initialization leaves gesture at None and count at 1, which a pressure step never
// reads.
Step P(double wait, float pressure, State state, std::vector<int> buttons = {})
{
    return {wait, Step::Pressure, pressure, state, std::move(buttons)};
}

Step G(double wait, GestureType gesture, State state, std::vector<int> buttons = {})
{
    // value is 0 because a gesture step never reads it.
    return {wait, Step::Gesture, 0.0f, state, std::move(buttons), gesture};
}

Step N(double wait, float value, int count, State state, std::vector<int> buttons = {})
{
    return {wait, Step::Norm, value, state, std::move(buttons), GestureType::None, count};
}

struct Scenario {
    std::string name;
    std::vector<Step> steps;
    // The configuration's tuning values the clicker reads.
    float clickLevel = 0.7f;
    float holdTime = 0.2f;
};

// gtest calls this to print a parameter, so a failing scenario is shown by its name and not as raw
// bytes.
void PrintTo(const Scenario& scenario, std::ostream* out)
{
    *out << scenario.name;
}

// first is taken by value so the shared prefixes such as kPressed can be extended without changing
// them.
std::vector<Step> Join(std::vector<Step> first, const std::vector<Step>& then)
{
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

// From a fresh clicker: a rise to 1 and a tap press the button.
const std::vector<Step> kPressed = {P(0, 1.0f, State::PressureHappend), G(0.05, GestureType::IndexTap, State::GestureHappend, {1})};
// From there, the ratio held at 0.8 for more than the hold time, then more than 0.3 s.
const std::vector<Step> kLongPressed = Join(kPressed, {P(0.1, 0.8f, State::GestureHappend), P(0.11, 0.8f, State::Swipe),
                                                       P(0.3, 0.8f, State::Swipe), P(0.01, 0.8f, State::LongPress)});

class GesturePressureClickerScenario : public GesturePressureClickerTest,
                                       public ::testing::WithParamInterface<Scenario> {
};

// The tuning values are written into the shared configuration before Listen, so the clicker reads
// them from the first input on.
TEST_P(GesturePressureClickerScenario, StatesAndButtonsFollowTheInputs)
{
    configuration->pressureClickLevel = GetParam().clickLevel;
    configuration->pressureHoldTime = GetParam().holdTime;
    Listen();
    int index = 0;
    for (const Step& step : GetParam().steps) {
        Wait(step.wait);
        // Cleared before each input, so a step's expected buttons are only the reports that its
        // own input caused.
        buttons.clear();
        switch (step.input) {
        case Step::Pressure:
            clicker.UpdatePressure(step.value);
            break;
        case Step::Gesture:
            clicker.UpdateGesture(step.gesture);
            break;
        case Step::Norm:
            Norm(step.value, step.count);
            break;
        }
        // The states are compared as ints so a mismatch prints numbers.
        EXPECT_EQ(static_cast<int>(clicker.GetState()), static_cast<int>(step.state)) << "step " << index;
        EXPECT_EQ(buttons, step.buttons) << "step " << index;
        ++index;
    }
}

// Traced expectations: a rise alone is still PressureHappend at 0.14 s and Idle at 0.141 s. With
// the window maximum at 1 from kPressed, each pressure is its own ratio: 0.7 holds at the default
// click level, 0.11 keeps a long press and 0.1 releases it. With the level at 0.5 and the hold
// time at 0.1, a 0.11 s hold swipes. Twelve norm values above 0.9 block rises for 0.2 s, and each
// further high value restarts that block. A pressure value between two groups of eight high values
// stops them from adding up to a block.
const Scenario kScenarios[] = {
    {"RiseThenTapWithinTheWaitPresses",
     {P(0, 0.3f, State::PressureHappend), G(0.14, GestureType::IndexTap, State::GestureHappend, {1})}},
    {"RiseWithoutATapReturnsToIdleAfterTheWait",
     {P(0, 0.3f, State::PressureHappend), P(0.14, 0.3f, State::PressureHappend), P(0.001, 0.3f, State::Idle),
      G(0, GestureType::IndexTap, State::Idle)}},
    {"FallingRatioReleasesThroughFirstCoolDown",
     Join(kPressed, {P(0.02, 0.6f, State::FirstCoolDown, {0}), P(0.05, 0.0f, State::FirstCoolDown),
                     P(0.001, 0.0f, State::Idle)})},
    {"HeldRatioSwipesThenLongPressesThenZeroReleases",
     Join(kLongPressed, {P(0.05, 0.0f, State::CoolDown, {0}), P(0.1, 0.0f, State::CoolDown), P(0.001, 0.0f, State::Idle)})},
    {"LongPressHoldsAboveOneTenthOfTheMaximum",
     Join(kLongPressed, {P(0.1, 0.11f, State::LongPress), P(0.1, 0.1f, State::CoolDown, {0})})},
    {"RatioExactlyAtTheClickLevelHoldsThenSwipes",
     Join(kPressed, {P(0.1, 0.7f, State::GestureHappend), P(0.11, 0.7f, State::Swipe)})},
    {"ClickLevelAndHoldTimeComeFromTheConfiguration",
     Join(kPressed, {P(0.06, 0.6f, State::GestureHappend), P(0.05, 0.6f, State::Swipe), P(0.01, 0.4f, State::Swipe),
                     P(0.01, 0.29f, State::CoolDown, {0})}),
     0.5f, 0.1f},
    {"SwipeHoldsAtHalfAndReleasesBelowIt",
     Join(kPressed, {P(0.21, 0.8f, State::Swipe), P(0.01, 0.5f, State::Swipe), P(0.01, 0.49f, State::CoolDown, {0})})},
    {"FlingReleasesAPress", Join(kPressed, {N(0, 0.6f, 2, State::CoolDown, {0}), N(0, 0.6f, 1, State::CoolDown)})},
    {"FlingDoesNothingOutsideThePressedTap",
     {N(0, 0.6f, 1, State::Idle), P(0, 0.3f, State::PressureHappend), N(0, 0.6f, 1, State::PressureHappend),
      G(0, GestureType::Thumb, State::GestureHappend, {1}), P(0.21, 1.0f, State::Swipe), N(0, 0.6f, 1, State::Swipe)}},
    {"NormAtHalfIsNoFling", Join(kPressed, {N(0, 0.5f, 8, State::GestureHappend)})},
    {"TwelveHighNormValuesBlockARiseForAFifthOfASecond",
     {N(0, 0.95f, 12, State::Idle), P(0, 0.3f, State::Idle), P(0.2, 0.4f, State::Idle),
      P(0.001, 0.5f, State::PressureHappend)}},
    {"ElevenHighNormValuesDoNotBlock", {N(0, 0.95f, 11, State::Idle), P(0, 0.3f, State::PressureHappend)}},
    {"NormValuesOfExactlyNineTenthsAreNotHigh", {N(0, 0.9f, 12, State::Idle), P(0, 0.3f, State::PressureHappend)}},
    {"EveryHighNormValueDuringABlockRestartsIt",
     {N(0, 0.95f, 12, State::Idle), N(0.15, 0.95f, 1, State::Idle), P(0.1, 0.3f, State::Idle),
      P(0.101, 0.4f, State::PressureHappend)}},
    {"HighNormValuesCountOnlyBetweenTwoPressureValuesUntilABlock",
     {N(0, 0.95f, 8, State::Idle), P(0, 0.0f, State::Idle), N(0, 0.95f, 8, State::Idle), P(0, 0.3f, State::PressureHappend)}},
    {"AfterFirstCoolDownTheNextClickIsPressAndImmediateRelease",
     Join(kPressed, {P(0.02, 0.6f, State::FirstCoolDown, {0}), P(0.06, 0.6f, State::Idle),
                     P(0.01, 0.6f, State::PressureHappend), G(0, GestureType::MiddleTap, State::GestureHappend, {1}),
                     P(0.01, 0.9f, State::CoolDown, {0}), P(0.101, 0.9f, State::Idle)})},
    {"FastModeEndsThreeTenthsAfterFirstCoolDown",
     Join(kPressed, {P(0.02, 0.6f, State::FirstCoolDown, {0}), P(0.06, 0.6f, State::Idle),
                     P(0.25, 0.6f, State::Idle), P(0.01, 0.7f, State::PressureHappend),
                     G(0, GestureType::IndexTap, State::GestureHappend, {1}), P(0.01, 0.7f, State::GestureHappend)})},
    {"SixIndexTapsReleaseALongPress",
     Join(kLongPressed, {G(0, GestureType::IndexTap, State::LongPress), G(0, GestureType::IndexTap, State::LongPress),
                         G(0, GestureType::IndexTap, State::LongPress), G(0, GestureType::IndexTap, State::LongPress),
                         G(0, GestureType::IndexTap, State::LongPress), P(0.01, 0.8f, State::LongPress),
                         G(0, GestureType::IndexTap, State::LongPress), P(0.01, 0.8f, State::CoolDown, {0})})},
    {"SixIndexTapsReleaseASwipe",
     Join(kPressed, {P(0.21, 0.8f, State::Swipe), G(0, GestureType::IndexTap, State::Swipe),
                     G(0, GestureType::IndexTap, State::Swipe), G(0, GestureType::IndexTap, State::Swipe),
                     G(0, GestureType::IndexTap, State::Swipe), G(0, GestureType::IndexTap, State::Swipe),
                     P(0.01, 0.8f, State::Swipe), G(0, GestureType::IndexTap, State::Swipe),
                     P(0.01, 0.8f, State::CoolDown, {0})})},
};

// Each test takes its scenario's name, so the names must stay unique and made only of letters,
// digits and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Sequences, GesturePressureClickerScenario, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return info.param.name; });

// Trace: 0.5 rises, the tap 0.05 s later presses, and 0.2 against the window maximum of 0.5 is a
// ratio of 0.4, which releases into FirstCoolDown. The zero 0.06 s later ends in Idle. Each
// pressure update logs its value first, and FirstCoolDown writes Release before its own state
// line.
TEST_F(GesturePressureClickerTest, OneClickFromRiseToIdleWritesEveryStateLine)
{
    Listen();
    clicker.UpdatePressure(0.5f);
    Wait(0.05);
    clicker.UpdateGesture(GestureType::IndexTap);
    Wait(0.05);
    clicker.UpdatePressure(0.2f);
    Wait(0.06);
    clicker.UpdatePressure(0.0f);
    EXPECT_EQ(buttons, (std::vector<int>{1, 0}));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "AirMouse::UpdatePressure = 0.5", kStars + " PressureHappend : ",
                         kStars + "  GestureHappend : ", kHyphens + " Press",
                         "AirMouse::UpdatePressure = 0.2", kHyphens + " Release", kStars + " FirstCoolDown : ",
                         "AirMouse::UpdatePressure = 0", kStars + " Idle : "}));
}

TEST_F(GesturePressureClickerTest, OnlyTheThreeTapsPressAfterARise)
{
    // Codes 0 to 14 are cast straight to GestureType. A fresh clicker per code keeps the tap
    // counts and states of one code from reaching the next.
    for (int code = 0; code <= 14; ++code) {
        const auto gesture = static_cast<GestureType>(code);
        GesturePressureClicker fresh(logger, configuration, [this] { return now; });
        std::vector<int> reported;
        fresh.SetOnButtonChangedCallback([&](uint8_t state) { reported.push_back(state); });
        // Fed while still Idle, before any rise, so only the tap count can change and nothing
        // presses.
        fresh.UpdateGesture(gesture);
        EXPECT_EQ(fresh.GetIndexTapCount(), gesture == GestureType::IndexTap ? 1 : 0)
            << "gesture " << code << ": only index taps are counted";
        fresh.UpdatePressure(0.3f);
        ASSERT_EQ(fresh.GetState(), State::PressureHappend);
        fresh.UpdateGesture(gesture);
        const bool tap = gesture == GestureType::MiddleTap || gesture == GestureType::IndexTap ||
                         gesture == GestureType::Thumb;
        EXPECT_EQ(reported, tap ? std::vector<int>{1} : std::vector<int>{}) << "gesture " << code;
    }
}

// The Twist between index taps does not reset their count, so the third index tap of the period
// turns fast mode on. Only taps that arrive while fast mode is already on add to the fast tap
// count. Fast mode is still on at exactly 0.3 s, and at 0.301 s the pressure update turns it off
// and zeroes both counts.
TEST_F(GesturePressureClickerTest, TheThirdIndexTapOfAPeriodSwitchesFastModeOnForThreeTenths)
{
    Listen();
    clicker.UpdatePressure(0.0f);
    clicker.UpdateGesture(GestureType::IndexTap);
    clicker.UpdateGesture(GestureType::Twist);
    clicker.UpdateGesture(GestureType::IndexTap);
    EXPECT_FALSE(clicker.IsFastMode()) << "two index taps and a twist";
    clicker.UpdateGesture(GestureType::IndexTap);
    EXPECT_TRUE(clicker.IsFastMode());
    EXPECT_EQ(clicker.GetFastTapCount(), 0) << "fast mode was off before this tap";
    clicker.UpdateGesture(GestureType::IndexTap);
    EXPECT_EQ(clicker.GetFastTapCount(), 1);

    Wait(0.3);
    clicker.UpdatePressure(0.0f);
    EXPECT_TRUE(clicker.IsFastMode()) << "exactly 0.3 s is not more than 0.3 s";
    EXPECT_EQ(clicker.GetIndexTapCount(), 4);
    Wait(0.001);
    clicker.UpdatePressure(0.0f);
    EXPECT_FALSE(clicker.IsFastMode());
    EXPECT_EQ(clicker.GetFastTapCount(), 0);
    EXPECT_EQ(clicker.GetIndexTapCount(), 0) << "the period ended too";
}

// Twelve values above 0.9 start a block, and index taps inside it are not counted, so three taps
// do not turn fast mode on.
TEST_F(GesturePressureClickerTest, IndexTapsDuringAHighNormBlockAreNotCounted)
{
    Listen();
    Norm(0.95f, 12);
    ASSERT_TRUE(clicker.IsHighNorm());
    for (int tap = 0; tap < 3; ++tap) {
        clicker.UpdateGesture(GestureType::IndexTap);
    }
    EXPECT_EQ(clicker.GetIndexTapCount(), 0);
    EXPECT_FALSE(clicker.IsFastMode());
}

// The window holds the last 20 values, and in CoolDown each one enters it as zero. After 19 zeros
// the 1 from the press is still inside; the 20th zero pushes it out, so the maximum drops to 0,
// while m_lastPressure keeps the real 0.7.
TEST_F(GesturePressureClickerTest, CoolDownFeedsZerosToTheWindowButKeepsTheRealLastPressure)
{
    Listen();
    PressAtFullPressure();
    clicker.UpdateState(State::CoolDown);
    for (int window = 0; window < 19; ++window) {
        clicker.UpdatePressure(0.7f);
    }
    EXPECT_EQ(clicker.GetUserPressure().m_maxPressure, 1.0f) << "the 1 is still among the last 20";
    EXPECT_EQ(clicker.GetUserPressure().m_lastPressure, 0.7f);
    clicker.UpdatePressure(0.7f);
    EXPECT_EQ(clicker.GetUserPressure().m_maxPressure, 0.0f) << "twenty zeros";
    EXPECT_EQ(clicker.GetState(), State::CoolDown) << "no time has passed";
}

// UpdateState forces each state directly, in table order, and each is entered twice. Both entries
// must write the same lines and report the same button, so re-entering a state is not skipped. The
// GestureHappend line has two spaces, LongPress and Swipe use a caret, and FirstCoolDown writes
// Release before its state line.
TEST_F(GesturePressureClickerTest, EnteringAStateWritesItsLineAndReportsItsButtonEveryTime)
{
    struct Case {
        State state;
        std::vector<std::string> lines;
        std::vector<int> buttons;
    };
    const Case cases[] = {
        {State::Idle, {kStars + " Idle : "}, {}},
        {State::PressureHappend, {kStars + " PressureHappend : "}, {}},
        {State::GestureHappend, {kStars + "  GestureHappend : ", kHyphens + " Press"}, {1}},
        {State::CoolDown, {kStars + " CoolDown : ", kHyphens + " Release"}, {0}},
        {State::LongPress, {kStars + "^LongPress : "}, {}},
        {State::FirstCoolDown, {kHyphens + " Release", kStars + " FirstCoolDown : "}, {0}},
        {State::Swipe, {kStars + "^Swipe : "}, {}},
    };
    Listen();
    for (const Case& c : cases) {
        for (int entry = 1; entry <= 2; ++entry) {
            lines.clear();
            buttons.clear();
            clicker.UpdateState(c.state);
            EXPECT_EQ(lines, c.lines) << "state " << c.state << ", entry " << entry;
            EXPECT_EQ(buttons, c.buttons) << "state " << c.state << ", entry " << entry;
            EXPECT_EQ(clicker.GetState(), c.state);
        }
    }
}

// A fling from a press logs its own line first, then the CoolDown line, then Release.
TEST_F(GesturePressureClickerTest, AFlingWritesItsLineBeforeTheRelease)
{
    Listen();
    PressAtFullPressure();
    lines.clear();
    Norm(0.6f, 1);
    EXPECT_EQ(lines, (std::vector<std::string>{"FLING Release: ", kStars + " CoolDown : ", kHyphens + " Release"}));
}

TEST_F(GesturePressureClickerTest, PressureZeroReleasesALongPressEvenWhenTheRatioIsNotANumber)
{
    // A window of zeros makes the ratio 0 / 0: only the zero pressure itself releases.
    Listen();
    // On a fresh clicker the window is still all zeros when LongPress is forced.
    clicker.UpdateState(State::LongPress);
    clicker.UpdatePressure(0.0f);
    EXPECT_EQ(clicker.GetState(), State::CoolDown);
    EXPECT_EQ(buttons, std::vector<int>{0});
}

// 0.2 s have passed since the rise, past the 0.14 s limit seen in the scenarios, yet the state
// holds because only 0.1 s have passed since the forced re-entry.
TEST_F(GesturePressureClickerTest, EnteringTheCurrentStateRestartsItsTimer)
{
    Listen();
    clicker.UpdatePressure(0.3f);
    Wait(0.1);
    clicker.UpdateState(State::PressureHappend);
    Wait(0.1);
    clicker.UpdatePressure(0.3f);
    EXPECT_EQ(clicker.GetState(), State::PressureHappend) << "0.1 s since the second entry";
}

TEST_F(GesturePressureClickerTest, EnteringGestureHappendZeroesTheIndexTapCount)
{
    Listen();
    clicker.UpdatePressure(0.3f);
    clicker.UpdateGesture(GestureType::IndexTap);
    EXPECT_EQ(clicker.GetState(), State::GestureHappend);
    EXPECT_EQ(clicker.GetIndexTapCount(), 0);
}

// For each state and each kind of replacement: setting the first callback already returns the
// clicker to Idle, so the case's state is then forced. The replacement must not call the old
// callback. The new one receives a release 0 only when the state was a pressed one,
// GestureHappend, LongPress or Swipe, and is non-empty. The Idle line is always written, followed
// by Release for a pressed state even when the replacement is empty.
TEST_F(GesturePressureClickerTest, ReplacingTheCallbackReturnsToIdleAndReleasesAPressedButton)
{
    struct Case {
        State state;
        bool pressed;
    };
    const Case cases[] = {
        {State::Idle, false},     {State::PressureHappend, false}, {State::GestureHappend, true},
        {State::CoolDown, false}, {State::LongPress, true},        {State::FirstCoolDown, false},
        {State::Swipe, true},
    };
    for (const Case& c : cases) {
        for (bool newCallbackSet : {true, false}) {
            std::vector<int> first;
            std::vector<int> second;
            clicker.SetOnButtonChangedCallback([&](uint8_t state) { first.push_back(state); });
            clicker.UpdateState(c.state);
            first.clear();
            lines.clear();
            std::function<void(uint8_t)> replacement;
            if (newCallbackSet) {
                replacement = [&](uint8_t state) { second.push_back(state); };
            }
            // An empty std::function is a valid replacement and still returns the clicker to Idle.
            clicker.SetOnButtonChangedCallback(replacement);
            const std::string name = "state " + std::to_string(c.state) + ", new callback " +
                                     std::to_string(newCallbackSet);
            EXPECT_TRUE(first.empty()) << name;
            EXPECT_EQ(second, c.pressed && newCallbackSet ? std::vector<int>{0} : std::vector<int>{}) << name;
            std::vector<std::string> expectedLines = {kStars + " Idle : "};
            if (c.pressed) {
                expectedLines.push_back(kHyphens + " Release");
            }
            EXPECT_EQ(lines, expectedLines) << name;
            EXPECT_EQ(clicker.GetState(), State::Idle) << name;
        }
    }
}

// Without a callback, pressure values are dropped before they reach the window, and no line is
// logged. With PressureHappend forced, taps still count and turn fast mode on, but never press,
// and high norm values still start a block.
TEST_F(GesturePressureClickerTest, WithoutACallbackPressureIsIgnoredAndTapsNeverPress)
{
    for (float pressure : {0.3f, 0.6f, 0.9f}) {
        clicker.UpdatePressure(pressure);
    }
    EXPECT_EQ(clicker.GetState(), State::Idle);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(clicker.GetUserPressure().m_maxPressure, 0.0f) << "the history did not move";
    EXPECT_EQ(clicker.GetUserPressure().m_lastPressure, 0.0f);

    clicker.UpdateState(State::PressureHappend);
    for (int tap = 0; tap < 3; ++tap) {
        clicker.UpdateGesture(GestureType::IndexTap);
    }
    EXPECT_EQ(clicker.GetState(), State::PressureHappend);
    EXPECT_EQ(clicker.GetIndexTapCount(), 3) << "taps still count";
    EXPECT_TRUE(clicker.IsFastMode());
    Norm(0.95f, 12);
    EXPECT_TRUE(clicker.IsHighNorm()) << "high norm values still count";
}

} // namespace
