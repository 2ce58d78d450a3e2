/*
 * Checks the basic gesture recogniser window by window. A subclass exposes its protected state,
 * each case gets a fresh recogniser from Make, and the helpers feed it synthetic window outputs.
 * The expectations then read back the state machine, the collected windows, the reported gestures
 * and the log. The cases follow one gesture from its opening window through collection, decision
 * and end test back to Idle. They also cover twists, slow and quick double taps, cool-down, Clear,
 * disabling, and the side computations for energy, window quality, embeddings and strided means.
 */
#include "Computation/GestureRecognition/BasicGesturesRecognition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "RecogniserFixture.h"

using namespace Tolva::Computation;
using namespace Tolva::Computation::Testing;

namespace {

// Opens the recogniser's state to the tests.
class BasicRecogniser : public BasicGesturesRecognition {
public:
    using BasicGesturesRecognition::BasicGesturesRecognition;
    using BasicGesturesRecognition::GetTensorEmbedding;
    using BasicGesturesRecognition::m_calibrationMode;
    using BasicGesturesRecognition::m_defaultClassifierData;
    using BasicGesturesRecognition::m_gesture;
    using BasicGesturesRecognition::m_gestureCounter;
    using BasicGesturesRecognition::m_gestureToGestureCounter;
    using BasicGesturesRecognition::m_state;
};

using State = BasicGesturesRecognition::State;

// Logit vectors at the left hand's centre for each gesture. The recogniser starts on the left hand
// (EmbeddingByHand gets the left embedding before any SetHand), so a confident window of kIndexTap
// is decided as IndexTap.
const std::vector<float> kMiddleTap = ToFloats(Centre(HandType::Left, GestureType::MiddleTap));
const std::vector<float> kIndexTap = ToFloats(Centre(HandType::Left, GestureType::IndexTap));
const std::vector<float> kThumb = ToFloats(Centre(HandType::Left, GestureType::Thumb));
// A default-built window, used where nothing should open and as the window that lets the end test
// close a gesture.
const WindowOutputs kQuiet;

// Sets only the twist output and the confidence. With the default confidence of 1 a twist competes
// with an ordinary gesture start, which WhatOpensAWindow uses to show that a twist above 0.9 wins.
WindowOutputs Twisting(float twist, float confidence = 1.0f)
{
    WindowOutputs window;
    window.twist = twist;
    window.confidence = confidence;
    return window;
}

// Takes the window by value and returns the changed copy, so a window such as Confident(kIndexTap)
// is reused with another confidence without altering the original.
WindowOutputs WithConfidence(WindowOutputs window, float confidence)
{
    window.confidence = confidence;
    return window;
}

// The fixture's `reported`, `clicker` and `texts` live for the whole test while Make gives a new
// recogniser per case, which is why the looping tests clear them before each case.
class BasicGestureRecognition : public RecogniserFixture<BasicRecogniser, ModelType::BasicWithoutQuaternion> {
protected:
    // One gesture window from its opening window (0) on: confident windows up to
    // `lowAt`, there the confidence falls to 0. Windows from 10 on, where the end
    // test runs, hold the confidence `hold`. Feeds lowAt + 1 windows.
    void Gesture(BasicRecogniser& recogniser, const std::vector<float>& logits, int lowAt = 11, float hold = 1.0f)
    {
        // Windows 0 to 9 always have full confidence, so the decision at window 9 sees a confident
        // collection. Only windows 10 to lowAt - 1 take `hold`. With the defaults, windows 0 to 10
        // are confident and window 11 is quiet: twelve windows in all.
        for (int window = 0; window < lowAt; ++window) {
            Feed(recogniser, WithConfidence(Confident(logits), window >= 10 ? hold : 1.0f));
        }
        // The quiet window at index lowAt is the one that lets the end test finish.
        Feed(recogniser, kQuiet);
    }
};

// The course of one gesture: the opening window clears the collection, windows 1
// to 8 are collected, window 9 decides, window 10 starts the end test, and the
// window after the one ending it can open the next gesture.
TEST_F(BasicGestureRecognition, OneGestureWindowByWindow)
{
    auto recogniser = Make();
    // Five placeholder entries make both steps visible: the idle window leaves them alone, and the
    // opening window clears them to zero.
    recogniser->m_defaultClassifierData.resize(5);
    struct Row {
        WindowOutputs window;
        State state;
        std::size_t entries;
        std::vector<GestureType> reported;
    };
    // Row 0 is an idle window and row 1 opens the gesture (window 0). The following rows are
    // windows 1 to 8, then windows 9 and 10, then the quiet window and the next opening.
    std::vector<Row> rows = {
        {kQuiet, State::Idle, 5, {}},
        {Confident(kIndexTap), State::EnteringGesture, 0, {}},
    };
    for (std::size_t collected = 1; collected <= 8; ++collected) {
        rows.push_back({Confident(kIndexTap), State::InBeginningGesture, collected, {}});
    }
    // The deciding window 9 reports at once and is not itself collected, so the count stays at 8.
    rows.push_back({Confident(kIndexTap), State::InMiddleGesture, 8, {GestureType::IndexTap}});
    // Window 10 enters the end test even though it is still confident, and nothing more is
    // reported.
    rows.push_back({Confident(kIndexTap), State::InEndingGesture, 8, {GestureType::IndexTap}});
    // A quiet window ends the end test and returns to Idle; the collection is kept until the next
    // opening.
    rows.push_back({kQuiet, State::Idle, 8, {GestureType::IndexTap}});
    // A different gesture opening right after clears the collection again; it reports nothing
    // until its own window 9.
    rows.push_back({Confident(kThumb), State::EnteringGesture, 0, {GestureType::IndexTap}});
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Feed(*recogniser, rows[i].window);
        EXPECT_EQ(recogniser->m_state, rows[i].state) << "row " << i;
        EXPECT_EQ(recogniser->m_defaultClassifierData.size(), rows[i].entries) << "row " << i;
        EXPECT_EQ(reported, rows[i].reported) << "row " << i;
    }
    // The clicker receives exactly the one report that the `reported` list holds.
    EXPECT_EQ(clicker->gestures, std::vector<GestureType>{GestureType::IndexTap});
    EXPECT_EQ(texts, std::vector<std::string>{"UpdateGesture IndexTap"}) << "only the report passes Error";
}

TEST_F(BasicGestureRecognition, TheLogOfOneGestureAtDebug)
{
    // At Debug every line is collected, so the whole course of one gesture can be compared text by
    // text.
    logger = CollectingLogger(&texts, Logger::Debug);
    auto recogniser = Make();
    Gesture(*recogniser, kIndexTap);
    const std::string started = "BasicGesturesRecognition::Compute started";
    // Each Compute logs its start and then the state the window arrived in; the first, Idle window
    // logs the calibration mode instead. Over the twelve windows of Gesture this gives one Idle,
    // one EnteringGesture and eight InBeginningGesture (windows 2 to 9), then InMiddleGesture and
    // InEndingGesture.
    std::vector<std::string> expected = {started, "Calibration mode = DefaultClassifier", started, "EnteringGesture"};
    for (int i = 0; i < 8; ++i) {
        expected.insert(expected.end(), {started, "InBeginningGesture"});
    }
    // The decision inside window 9 adds two lines before window 10's lines. The counter reads 10
    // after the ten windows 0 to 9.
    expected.insert(expected.end(), {"UpdateSlowDoubleTap m_gestureToGestureCounter = 10", "UpdateGesture IndexTap",
                                     started, "InMiddleGesture", started, "InEndingGesture"});
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(recogniser->m_calibrationMode, BasicGesturesRecognition::DefaultClassifier);
}

TEST_F(BasicGestureRecognition, WhatOpensAWindow)
{
    // The smallest float above 0.9, showing that the twist threshold is strict.
    const float justAbove = std::nextafter(0.9f, 1.0f);
    struct Case {
        const char* name;
        WindowOutputs window;
        State state;
        std::vector<GestureType> reported;
    };
    // A confidence equal to 0.8 opens nothing, so a start needs more than 0.8. A twist opens only
    // strictly above 0.9, is reported as it opens and takes priority over a confident window. A
    // NaN confidence leaves the recogniser Idle.
    const std::vector<Case> cases = {
        {"confidence equal to the start threshold", WithConfidence(Confident(kIndexTap), 0.8f), State::Idle, {}},
        {"confidence 0.9 through a twist of 0.1", Twisting(0.1f), State::EnteringGesture, {}},
        {"twist and confidence high: the twist wins", Twisting(0.95f), State::EnteringTwistGesture, {GestureType::Twist}},
        {"twist alone", Twisting(0.95f, 0.0f), State::EnteringTwistGesture, {GestureType::Twist}},
        {"twist just above 0.9", Twisting(justAbove, 0.0f), State::EnteringTwistGesture, {GestureType::Twist}},
        {"twist exactly 0.9", Twisting(0.9f), State::Idle, {}},
        {"NaN confidence", WithConfidence(Confident(kIndexTap), std::numeric_limits<float>::quiet_NaN()), State::Idle, {}},
    };
    for (const Case& c : cases) {
        reported.clear();
        auto recogniser = Make();
        // Three idle windows set the idle counter to 3, so a window that opens nothing shows 4 and
        // an opening resets it to 0.
        Quiet(*recogniser, 3);
        Feed(*recogniser, c.window);
        EXPECT_EQ(recogniser->m_state, c.state) << c.name;
        EXPECT_EQ(reported, c.reported) << c.name;
        EXPECT_EQ(recogniser->m_gestureCounter, c.state == State::Idle ? 4u : 0u) << c.name;
    }
}

// A twist is reported as it opens, holds off new windows until its counter has
// passed 14, and then waits for the twist output to fall to 0.9.
TEST_F(BasicGestureRecognition, OneTwistWindowByWindow)
{
    auto recogniser = Make();
    struct Row {
        WindowOutputs window;
        State state;
        std::size_t reports;
    };
    // Window 0: a twist above 0.9 opens the twist window and reports Twist immediately.
    std::vector<Row> rows = {{Twisting(0.95f), State::EnteringTwistGesture, 1}};
    rows.push_back({Confident(kIndexTap), State::InTwistGesture, 1});
    // Windows 1 to 14 stay in the twist window even when fully confident, so no tap can open
    // during it.
    for (int window = 2; window <= 14; ++window) {
        rows.push_back({Confident(kIndexTap), State::InTwistGesture, 1});
    }
    // Window 15 starts the twist's end test, and the test holds while the twist output stays above
    // 0.9.
    rows.push_back({Twisting(0.95f), State::InEndingTwistGesture, 1});
    rows.push_back({Twisting(0.95f), State::InEndingTwistGesture, 1});
    // Window 17: a twist of exactly 0.9 ends it, and window 18 can open and report a second twist.
    rows.push_back({Twisting(0.9f), State::Idle, 1});
    rows.push_back({Twisting(0.95f), State::EnteringTwistGesture, 2});
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Feed(*recogniser, rows[i].window);
        EXPECT_EQ(recogniser->m_state, rows[i].state) << "window " << i;
        EXPECT_EQ(reported.size(), rows[i].reports) << "window " << i;
    }
    EXPECT_EQ(reported, std::vector<GestureType>(2, GestureType::Twist));
    // m_gesture still names the twist while its second window runs.
    EXPECT_EQ(recogniser->m_gesture, GestureType::Twist);
}

// The decision takes the collected window nearest the middle, the earlier one
// among equal keys; the opening and the deciding window are not collected.
TEST_F(BasicGestureRecognition, TheBestCentredCollectedWindowDecides)
{
    struct Case {
        const char* name;
        std::vector<WindowOutputs> windows; // opening window first, then windows 1 to 9
        GestureType expected;
    };
    // Builds windows 0 to 9. One or two special windows carry the given logits and localization;
    // all others are IndexTap at localization 0.9, far from the middle 0.5. A special2 of 0 means
    // no second window, because the first special window already owns index 0 when it is used.
    auto around = [](std::size_t special, const std::vector<float>& logits, float localization,
                     std::size_t special2 = 0, const std::vector<float>& logits2 = {}, float localization2 = 0.5f) {
        std::vector<WindowOutputs> windows;
        for (std::size_t window = 0; window <= 9; ++window) {
            if (window == special) {
                windows.push_back(Confident(logits, localization));
            } else if (special2 != 0 && window == special2) {
                windows.push_back(Confident(logits2, localization2));
            } else {
                windows.push_back(Confident(kIndexTap, 0.9f));
            }
        }
        return windows;
    };
    // Distances from 0.5 are 0.4 for 0.9, 0.02 for 0.48 and 0.2 for 0.3. So window 8 at 0.48 wins,
    // windows 2 and 6 tie at 0.2 and window 2 (Thumb) decides. A special window at 0 or 9 is
    // ignored, so IndexTap decides.
    const std::vector<Case> cases = {
        {"window 5 centred", around(5, kThumb, 0.5f), GestureType::Thumb},
        {"window 8 centred", around(8, kMiddleTap, 0.48f), GestureType::MiddleTap},
        {"windows 2 and 6 equal", around(2, kThumb, 0.3f, 6, kMiddleTap, 0.3f), GestureType::Thumb},
        {"opening window not collected", around(0, kThumb, 0.5f), GestureType::IndexTap},
        {"deciding window not collected", around(9, kThumb, 0.5f), GestureType::IndexTap},
    };
    for (const Case& c : cases) {
        reported.clear();
        auto recogniser = Make();
        for (const WindowOutputs& window : c.windows) {
            Feed(*recogniser, window);
        }
        EXPECT_EQ(reported, std::vector<GestureType>{c.expected}) << c.name;
    }
}

TEST_F(BasicGestureRecognition, TheHandPicksTheLogitsAndTheCentres)
{
    EXPECT_EQ(ReportsOnHand(HandType::Left, 10), std::vector<GestureType>{GestureType::IndexTap});
    EXPECT_EQ(ReportsOnHand(HandType::Right, 10), std::vector<GestureType>{GestureType::Thumb});
}

// A repeated tap, decided again no more than 21 windows after the last report,
// is reported once as its double tap; `gap` counts windows between openings.
TEST_F(BasicGestureRecognition, SlowDoubleTaps)
{
    struct Case {
        const char* name;
        std::vector<std::vector<float>> taps;
        int gap;
        std::vector<GestureType> expected;
    };
    // IndexTap is decided at window 9 of each gesture. A gap of 21 between openings therefore puts
    // the second decision 21 windows after the first report and doubles it, while 22 does not.
    // After a double, a third tap is plain again; Thumb and unlike taps never double.
    const std::vector<Case> cases = {
        {"IndexTap again at 21", {kIndexTap, kIndexTap}, 21, {GestureType::IndexTap, GestureType::DoubleIndexTap}},
        {"IndexTap again at 22", {kIndexTap, kIndexTap}, 22, {GestureType::IndexTap, GestureType::IndexTap}},
        {"MiddleTap again soon", {kMiddleTap, kMiddleTap}, 12, {GestureType::MiddleTap, GestureType::DoubleMiddleTap}},
        {"third tap in a row is plain",
         {kIndexTap, kIndexTap, kIndexTap},
         12,
         {GestureType::IndexTap, GestureType::DoubleIndexTap, GestureType::IndexTap}},
        {"Thumb never doubles", {kThumb, kThumb}, 12, {GestureType::Thumb, GestureType::Thumb}},
        {"different taps", {kIndexTap, kMiddleTap}, 12, {GestureType::IndexTap, GestureType::MiddleTap}},
    };
    for (const Case& c : cases) {
        reported.clear();
        auto recogniser = Make();
        for (std::size_t i = 0; i < c.taps.size(); ++i) {
            if (i > 0) {
                // Gesture feeds 12 windows, so gap - 12 quiet windows place the next opening
                // exactly `gap` windows after the last. A gap of 12 adds none and a gap of 21 adds
                // 9.
                Quiet(*recogniser, c.gap - 12);
            }
            Gesture(*recogniser, c.taps[i]);
        }
        EXPECT_EQ(reported, c.expected) << c.name;
        // The clicker receives the same sequence, with the double tap in place of a second plain
        // tap.
        EXPECT_EQ(clicker->gestures, c.expected) << c.name;
        // The clicker is shared by the loop's recognisers, so it is emptied per case.
        clicker->gestures.clear();
    }
}

// A window far from every centre decides nothing: it reports nothing and
// forgets the last tap, so the next tap is not doubled.
TEST_F(BasicGestureRecognition, ADecisionOfNoneReportsNothingAndForgetsTheLastTap)
{
    auto recogniser = Make();
    // A first IndexTap, which a second IndexTap could otherwise double.
    Gesture(*recogniser, kIndexTap);
    Quiet(*recogniser, 3);
    // Windows 0 to 9 with every logit at 1e6 lie far from every centre, so window 9 decides None.
    for (int window = 0; window <= 9; ++window) {
        Feed(*recogniser, Confident(std::vector<float>(6, 1.0e6f)));
    }
    EXPECT_EQ(recogniser->m_gesture, GestureType::None);
    // The None decision zeroes the double-tap counter; that is what forgets the earlier tap.
    EXPECT_EQ(recogniser->m_gestureToGestureCounter, 0);
    // The first collected entry's stored probabilities are all zero.
    for (const auto& [gesture, probability] : recogniser->m_defaultClassifierData.front().second.probabilities) {
        EXPECT_EQ(probability, 0.0f) << "gesture " << static_cast<int>(gesture);
    }
    // Two quiet windows let this window end, so the next tap can open.
    Feed(*recogniser, kQuiet);
    Feed(*recogniser, kQuiet);
    Gesture(*recogniser, kIndexTap);
    EXPECT_EQ(reported, (std::vector<GestureType>{GestureType::IndexTap, GestureType::IndexTap}));
}

// A tap whose confidence stays at or above the end threshold until window 23
// is followed by its double tap as the window ends.
TEST_F(BasicGestureRecognition, QuickDoubleTaps)
{
    struct Case {
        const std::vector<float>* tap;
        int lowAt;
        std::vector<GestureType> expected;
    };
    // A hold of 0.2 keeps windows 10 to lowAt - 1 at 0.2. With lowAt 23 those are the thirteen
    // windows 10 to 22, enough for the double tap; lowAt 22 stops one window short. IndexTap held
    // to 30 doubles too, while Thumb held to 23 does not.
    const std::vector<Case> cases = {
        {&kMiddleTap, 22, {GestureType::MiddleTap}},
        {&kMiddleTap, 23, {GestureType::MiddleTap, GestureType::DoubleMiddleTap}},
        {&kIndexTap, 30, {GestureType::IndexTap, GestureType::DoubleIndexTap}},
        {&kThumb, 23, {GestureType::Thumb}},
    };
    for (const Case& c : cases) {
        reported.clear();
        auto recogniser = Make();
        Gesture(*recogniser, *c.tap, c.lowAt, 0.2f);
        // The state depends only on how long the confidence held: from 23 on the recogniser is in
        // InFinishWideGesture, even for Thumb, which reports no double.
        const State expectedState = c.lowAt >= 23 ? State::InFinishWideGesture : State::Idle;
        EXPECT_EQ(recogniser->m_state, expectedState) << "low at " << c.lowAt;
        EXPECT_EQ(reported, c.expected) << "low at " << c.lowAt;
        // One more quiet window returns every case to Idle.
        Feed(*recogniser, kQuiet);
        EXPECT_EQ(recogniser->m_state, State::Idle) << "low at " << c.lowAt;
    }
}

TEST_F(BasicGestureRecognition, CoolDownInTheMiddleOfAGestureDecidesNothing)
{
    auto recogniser = Make();
    // The opening window and three collected ones; the decision at window 9 is never reached.
    for (int window = 0; window < 4; ++window) {
        Feed(*recogniser, Confident(kIndexTap));
    }
    // Cool-down skips straight to the end test.
    recogniser->SetToCoolDown();
    EXPECT_EQ(recogniser->m_state, State::InEndingGesture);
    Feed(*recogniser, Confident(kIndexTap));
    EXPECT_EQ(recogniser->m_state, State::InEndingGesture) << "waits for the confidence to fall";
    // Twelve quiet windows take the recogniser out of the end test and back to Idle, with no
    // report at any point.
    Quiet(*recogniser, 12);
    EXPECT_EQ(recogniser->m_state, State::Idle);
    EXPECT_TRUE(reported.empty());
}

// Cool-down in Idle after a tap acts as the end of that tap's window: with the
// counter at 23 or more the next window doubles the tap.
TEST_F(BasicGestureRecognition, CoolDownAfterATap)
{
    struct Case {
        int quietWindows;
        std::vector<GestureType> expected;
    };
    const std::vector<Case> cases = {
        {11, {GestureType::IndexTap, GestureType::DoubleIndexTap}},
        {10, {GestureType::IndexTap}},
        {0, {GestureType::IndexTap}},
    };
    for (const Case& c : cases) {
        reported.clear();
        auto recogniser = Make();
        // Gesture feeds 12 windows from the opening, so 11 quiet windows bring the counter to 23
        // and 10 leave it at 22. With no quiet windows, cool-down right after the tap doubles
        // nothing.
        Gesture(*recogniser, kIndexTap);
        Quiet(*recogniser, c.quietWindows);
        recogniser->SetToCoolDown();
        // The first window after cool-down is where the double tap is reported.
        Feed(*recogniser, kQuiet);
        EXPECT_EQ(reported, c.expected) << c.quietWindows << " quiet windows";
    }
}

TEST_F(BasicGestureRecognition, ClearReturnsToIdleAndForgetsTheTapButKeepsTheCollection)
{
    auto recogniser = Make();
    Gesture(*recogniser, kIndexTap);
    // The opening window and three collected windows of a second IndexTap, so the collection holds
    // 3 entries when Clear comes.
    for (int window = 0; window < 4; ++window) {
        Feed(*recogniser, Confident(kIndexTap));
    }
    recogniser->Clear();
    EXPECT_EQ(recogniser->m_state, State::Idle);
    EXPECT_EQ(recogniser->m_gesture, GestureType::None);
    // Clear leaves the collection as it was; only the next opening empties it.
    EXPECT_EQ(recogniser->m_defaultClassifierData.size(), 3u);
    // This tap is decided 16 windows after the first report (2 + 4 + 10), inside the double-tap
    // gap. Clear forgot the last tap, so the tap is plain.
    Gesture(*recogniser, kIndexTap);
    EXPECT_EQ(reported, (std::vector<GestureType>{GestureType::IndexTap, GestureType::IndexTap}))
        << "the cleared tap is not doubled";
}

TEST_F(BasicGestureRecognition, WhileDisabledWindowsMoveNothing)
{
    auto recogniser = Make();
    Quiet(*recogniser, 2);
    // An empty callback disables the recogniser.
    recogniser->SetOnGestureReadyCallBack({});
    // Twelve confident windows would otherwise open a gesture and decide a tap.
    for (int window = 0; window < 12; ++window) {
        Feed(*recogniser, Confident(kIndexTap));
    }
    EXPECT_EQ(recogniser->m_state, State::Idle);
    // Both counters stay at the 2 reached by the quiet windows, because disabled windows are not
    // counted.
    EXPECT_EQ(recogniser->m_gestureCounter, 2u);
    EXPECT_EQ(recogniser->m_gestureToGestureCounter, 2);
    EXPECT_TRUE(clicker->gestures.empty());
}

// Production outputs hold no values: the confidence and the twist are 0.
TEST_F(BasicGestureRecognition, EmptyOutputsNeverOpenAWindow)
{
    auto recogniser = Make();
    for (int window = 0; window < 30; ++window) {
        // Two calls per window, one with nine empty vectors and one with none at all; over 30
        // windows neither call opens anything.
        recogniser->Compute({}, {}, std::vector<std::vector<float>>(9));
        recogniser->Compute({}, {}, {});
    }
    EXPECT_EQ(recogniser->m_state, State::Idle);
    EXPECT_TRUE(reported.empty());
}

// Two bands, one recogniser each, windows arriving in turn: each decides in
// its own ninth window after opening.
TEST_F(BasicGestureRecognition, TwoRecognisersKeepTheirOwnTiming)
{
    std::vector<GestureType> secondReported;
    auto first = Make();
    // The second recogniser reports into its own list, so the two timings can be read apart.
    auto second = Make(&secondReported);
    std::vector<int> firstAt;
    std::vector<int> secondAt;
    for (int i = 0; i < 20; ++i) {
        Feed(*first, Confident(kIndexTap));
        // Records the feed index at which a new report appeared.
        if (reported.size() > firstAt.size()) {
            firstAt.push_back(i);
        }
        // The second recogniser sees four quiet windows and opens at index 4. It therefore decides
        // at 13, nine windows after opening, while the first decides at 9.
        Feed(*second, i < 4 ? kQuiet : Confident(kThumb));
        if (secondReported.size() > secondAt.size()) {
            secondAt.push_back(i);
        }
    }
    EXPECT_EQ(firstAt, std::vector<int>{9});
    EXPECT_EQ(secondAt, std::vector<int>{13});
    EXPECT_EQ(reported, std::vector<GestureType>{GestureType::IndexTap});
    EXPECT_EQ(secondReported, std::vector<GestureType>{GestureType::Thumb});
}

TEST_F(BasicGestureRecognition, GestureEnergyWeighsTheMiddleBandsBySegmentation)
{
    auto recogniser = Make();
    // The 750 values are read as 3 channels of 250, each split into 5 bands of 50. The energy sums
    // input times segmentation over bands 1 to 3 of every channel, for the first min(50,
    // segmentation size) values.
    std::vector<float> ones(750, 1.0f);
    std::vector<float> outerBandsLoud(750, 1.0f);
    for (std::size_t channel = 0; channel < 3; ++channel) {
        for (std::size_t t = 0; t < 50; ++t) {
            // Sets band 0 (offset t) and band 4 (offset 200 + t) of each channel to 100, which
            // must leave the energy unchanged.
            outerBandsLoud[250 * channel + t] = 100.0f;
            outerBandsLoud[250 * channel + 200 + t] = 100.0f;
        }
    }
    struct Case {
        const char* name;
        const std::vector<float>* inputs;
        std::vector<float> segmentation;
        float expected;
    };
    const std::vector<float> none;
    // Ones give 3 x 3 x 50 x 1 = 450, and sixty segmentation values still use only 50. Ten values
    // of 0.5 give 3 x 3 x 10 x 0.5 = 45. An empty segmentation or empty inputs give 0.
    const std::vector<Case> cases = {
        {"ones: 3 channels x 3 bands x 50", &ones, std::vector<float>(50, 1.0f), 450.0f},
        {"bands 0 and 4 not used", &outerBandsLoud, std::vector<float>(50, 1.0f), 450.0f},
        {"segmentation stops at the band's 50 values", &ones, std::vector<float>(60, 1.0f), 450.0f},
        {"ten values of 0.5", &ones, std::vector<float>(10, 0.5f), 45.0f},
        {"empty segmentation", &ones, {}, 0.0f},
        {"no inputs", &none, std::vector<float>(50, 1.0f), 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(recogniser->ComputeGestureEnergy(*c.inputs, c.segmentation), c.expected) << c.name;
    }

    // A non-constant input checks the channel and band offsets; the expected value is summed in
    // double with the same indexing, 250 * channel + 50 * band + t.
    std::vector<float> wavy(750);
    for (std::size_t i = 0; i < wavy.size(); ++i) {
        wavy[i] = static_cast<float>(std::sin(0.37 * static_cast<double>(i)));
    }
    std::vector<float> segmentation(37);
    double expected = 0.0;
    for (std::size_t t = 0; t < segmentation.size(); ++t) {
        // Rising weights from 0 to 1.08, so a shift in time would also change the sum.
        segmentation[t] = 0.03f * static_cast<float>(t);
    }
    for (std::size_t channel = 0; channel < 3; ++channel) {
        for (std::size_t band = 1; band <= 3; ++band) {
            for (std::size_t t = 0; t < segmentation.size(); ++t) {
                expected += static_cast<double>(wavy[250 * channel + 50 * band + t]) * segmentation[t];
            }
        }
    }
    EXPECT_NEAR(recogniser->ComputeGestureEnergy(wavy, segmentation), expected, 1e-4);
}

TEST_F(BasicGestureRecognition, WindowQuality)
{
    logger = CollectingLogger(&texts, Logger::Debug);
    auto recogniser = Make();
    // Ordinary probabilities, with IndexTap the most likely.
    const std::map<GestureType, float> usual = {{GestureType::MiddleTap, 0.1f}, {GestureType::IndexTap, 0.8f},
                                                {GestureType::Thumb, 0.05f},    {GestureType::Snap, 0.02f},
                                                {GestureType::Bloom, 0.02f},    {GestureType::PinkyTap, 0.01f}};
    // IndexTap at 0.05 is the lowest value still Good. strange and strangeWithPinkyTap put it at
    // 0.04 and are Bad however the rest is spread.
    const std::map<GestureType, float> strangeAtLimit = {{GestureType::IndexTap, 0.05f}, {GestureType::Snap, 0.95f}};
    const std::map<GestureType, float> strange = {{GestureType::IndexTap, 0.04f},
                                                  {GestureType::Snap, 0.5f},
                                                  {GestureType::Bloom, 0.46f}};
    const std::map<GestureType, float> strangeWithPinkyTap = {
        {GestureType::IndexTap, 0.04f}, {GestureType::Snap, 0.3f}, {GestureType::Bloom, 0.3f}, {GestureType::PinkyTap, 0.36f}};
    struct Case {
        GestureType gesture;
        const std::map<GestureType, float>* probabilities;
        float localization;
        float energy;
        WindowQualityType expected;
        const char* log;
    };
    // Thumb is Good up to localization 0.88 and TooLong at 0.89. IndexTap is Good at 0.83 while
    // MiddleTap is TooLong at 0.84, and Snap is Good even at 0.99. Energy is Good from 35 to 180
    // inclusive. The last two rows show TooLong and TooStrong chosen ahead of Bad.
    const std::vector<Case> cases = {
        {GestureType::Thumb, &usual, 0.88f, 100.0f, WindowQualityType::Good, nullptr},
        {GestureType::Thumb, &usual, 0.89f, 100.0f, WindowQualityType::TooLong, "TooLong"},
        {GestureType::IndexTap, &usual, 0.83f, 100.0f, WindowQualityType::Good, nullptr},
        {GestureType::MiddleTap, &usual, 0.84f, 100.0f, WindowQualityType::TooLong, "TooLong"},
        {GestureType::Snap, &usual, 0.99f, 100.0f, WindowQualityType::Good, nullptr},
        {GestureType::IndexTap, &usual, 0.5f, 35.0f, WindowQualityType::Good, nullptr},
        {GestureType::IndexTap, &usual, 0.5f, 34.99f, WindowQualityType::TooWeak, "TooWeak"},
        {GestureType::IndexTap, &usual, 0.5f, 180.0f, WindowQualityType::Good, nullptr},
        {GestureType::IndexTap, &usual, 0.5f, 180.01f, WindowQualityType::TooStrong, "TooStrong"},
        {GestureType::IndexTap, &strangeAtLimit, 0.5f, 100.0f, WindowQualityType::Good, nullptr},
        {GestureType::IndexTap, &strange, 0.5f, 100.0f, WindowQualityType::Bad, "Bad"},
        {GestureType::IndexTap, &strangeWithPinkyTap, 0.5f, 100.0f, WindowQualityType::Bad, "Bad"},
        {GestureType::Thumb, &strange, 0.95f, 0.0f, WindowQualityType::TooLong, "TooLong"},
        {GestureType::IndexTap, &strange, 0.5f, 200.0f, WindowQualityType::TooStrong, "TooStrong"},
    };
    for (const Case& c : cases) {
        texts.clear();
        EXPECT_EQ(recogniser->ComputeWindowQuality(c.gesture, *c.probabilities, c.localization, c.energy), c.expected)
            << "gesture " << static_cast<int>(c.gesture) << " localization " << c.localization << " energy "
            << c.energy;
        // Only a result other than Good logs a line, and that line is the result's name.
        EXPECT_EQ(texts, c.log ? std::vector<std::string>{c.log} : std::vector<std::string>{});
    }
}

TEST_F(BasicGestureRecognition, DoubleTapAndTwistReportsOfTheInterface)
{
    struct Case {
        GestureType tap;
        std::vector<GestureType> expected;
    };
    // Only IndexTap and MiddleTap have a double form; Thumb and Twist report nothing.
    const std::vector<Case> cases = {
        {GestureType::IndexTap, {GestureType::DoubleIndexTap}},
        {GestureType::MiddleTap, {GestureType::DoubleMiddleTap}},
        {GestureType::Thumb, {}},
        {GestureType::Twist, {}},
    };
    for (const Case& c : cases) {
        reported.clear();
        auto recogniser = Make();
        recogniser->UpdateDoubleTapGesture(c.tap);
        EXPECT_EQ(reported, c.expected) << "tap " << static_cast<int>(c.tap);
    }
    reported.clear();
    auto recogniser = Make();
    recogniser->UpdateTwistGesture();
    EXPECT_EQ(reported, std::vector<GestureType>{GestureType::Twist});
    // The twist confidence is the twist output as built, and outputs with no values give 0.
    EXPECT_EQ(recogniser->GetTwistGestureConfidence(Twisting(0.3f).Build()), 0.3f);
    EXPECT_EQ(recogniser->GetTwistGestureConfidence({}), 0.0f);
}

TEST_F(BasicGestureRecognition, EmbeddingByHand)
{
    auto recogniser = Make();
    WindowOutputs window;
    // Embeddings of different lengths, so the two hands cannot be confused.
    window.embeddingLeft = {1.0f, 2.0f};
    window.embeddingRight = {3.0f};
    const auto outputs = window.Build();
    // Before any SetHand call the left embedding is returned.
    EXPECT_EQ(recogniser->GetTensorEmbedding(outputs), window.embeddingLeft);
    recogniser->SetHand(HandType::Right);
    EXPECT_EQ(recogniser->GetTensorEmbedding(outputs), window.embeddingRight);
    EXPECT_TRUE(recogniser->GetTensorEmbedding({}).empty());
}

TEST_F(BasicGestureRecognition, MeanOfStridedTriples)
{
    auto recogniser = Make();
    std::vector<float> data(12);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<float>(i);
    }
    // The same data without its last value 11, showing how a missing value is counted.
    const std::vector<float> shortData(data.begin(), data.begin() + 11);
    unsigned index = 1;
    // Offset 1 x 1: triples at 6..8 and 9..11, (21 + 30) / 6.
    EXPECT_FLOAT_EQ(recogniser->ComputeMean(1, 3, 1, index, data), 8.5f);
    // Value 11 missing counts as zero: (21 + 19) / 6.
    EXPECT_FLOAT_EQ(recogniser->ComputeMean(1, 3, 1, index, shortData), 40.0f / 6.0f);
    EXPECT_TRUE(std::isnan(recogniser->ComputeMean(3, 3, 1, index, data)));
    EXPECT_TRUE(std::isnan(recogniser->ComputeMean(4, 3, 1, index, data)));
}

} // namespace
