/*
 * Tests BasicLightGestureRecognition's state machine through RecogniserFixture with the AirMouse
 * model. Feed hands the recogniser one window of outputs, and the fixture collects reported
 * gestures in reported, the clicker's gestures in clicker->gestures and log lines in texts.
 * LightRecogniser re-exports the base's state as public so tests can follow it window by window:
 * m_state, the collected windows in m_defaultClassifierData, the chosen m_gesture and
 * m_gestureCounter. The cases cover when a gesture opens, when and what it reports, which
 * collected window decides, and how Clear, SetToCoolDown, an empty callback and a second
 * recogniser affect the timing.
 */
#include "Computation/GestureRecognition/BasicLightGestureRecognition.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "RecogniserFixture.h"

using namespace Tolva::Computation;
using namespace Tolva::Computation::Testing;

namespace {

// Opens the recogniser's state to the tests.
class LightRecogniser : public BasicLightGestureRecognition {
public:
    using BasicLightGestureRecognition::BasicLightGestureRecognition;
    using BasicLightGestureRecognition::m_defaultClassifierData;
    using BasicLightGestureRecognition::m_gesture;
    using BasicLightGestureRecognition::m_gestureCounter;
    using BasicLightGestureRecognition::m_state;
};

using LightGestureRecognition = RecogniserFixture<LightRecogniser, ModelType::AirMouse>;

// The left hand's IndexTap centre as floats; fed through Confident, it opens and reports an
// IndexTap in the window-by-window test.
const std::vector<float> kIndexTap = ToFloats(Centre(HandType::Left, GestureType::IndexTap));
// A default WindowOutputs, which leaves an idle recogniser idle.
const WindowOutputs kQuiet;

using State = BasicLightGestureRecognition::State;

// The course of one gesture, window by window: reported in the third window
// after the one that opened it, the next one opening at the fifth at the earliest.
TEST_F(LightGestureRecognition, OneGestureWindowByWindow)
{
    auto recogniser = Make();
    struct Row {
        WindowOutputs window;
        State state;
        std::size_t entries;
        std::vector<GestureType> reported;
    };
    // Row i gives the state after window i: the gesture opens at window 1, entries grow 1, 2, 3,
    // the report comes with window 4, and window 6 opens a new gesture with one entry again;
    // reported keeps accumulating, so later rows still list the first IndexTap.
    const std::vector<Row> rows = {
        {kQuiet, State::Idle, 0, {}},
        {Confident(kIndexTap), State::EnteringGesture, 1, {}},
        {Confident(kIndexTap), State::InBeginningGesture, 2, {}},
        {Confident(kIndexTap), State::InBeginningGesture, 3, {}},
        {Confident(kIndexTap), State::InMiddleGesture, 3, {GestureType::IndexTap}},
        {Confident(kIndexTap), State::Idle, 3, {GestureType::IndexTap}},
        {Confident(kIndexTap), State::EnteringGesture, 1, {GestureType::IndexTap}},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Feed(*recogniser, rows[i].window);
        EXPECT_EQ(recogniser->m_state, rows[i].state) << "window " << i;
        EXPECT_EQ(recogniser->m_defaultClassifierData.size(), rows[i].entries) << "window " << i;
        EXPECT_EQ(reported, rows[i].reported) << "window " << i;
    }
    EXPECT_EQ(clicker->gestures, std::vector<GestureType>{GestureType::IndexTap});
    EXPECT_EQ(recogniser->m_gesture, GestureType::IndexTap);
    EXPECT_EQ(texts, std::vector<std::string>{"UpdateGesture IndexTap"}) << "only the report passes Error";
}

TEST_F(LightGestureRecognition, TheStateMachineLogsTheStateItLeaves)
{
    // At Debug each window logs its start; a window leaving a state other than Idle then logs that
    // state's name, and in the reporting window the name comes before the UpdateGesture line.
    logger = CollectingLogger(&texts, Logger::Debug);
    auto recogniser = Make();
    for (int i = 0; i < 5; ++i) {
        Feed(*recogniser, Confident(kIndexTap));
    }
    const std::string started = "AirMouseGestureRecognition::Compute started";
    EXPECT_EQ(texts, (std::vector<std::string>{started, started, "EnteringGesture", started, "InBeginningGesture", started,
                                               "InBeginningGesture", "UpdateGesture IndexTap", started, "InMiddleGesture"}));
}

// The confidence is (1 - Twist[0]) * Confidence[0] and must be above 0.8.
TEST_F(LightGestureRecognition, AGestureOpensOnlyAboveTheStartConfidence)
{
    struct Case {
        float confidence;
        float twist;
        bool opens;
    };
    // The product must exceed 0.8 strictly: 0.8 with no twist stays shut, 1.0 with twist 0.1 gives
    // 0.9 and opens, twist 0.95 gives 0.05, and NaN fails the comparison.
    const std::vector<Case> cases = {
        {0.8f, 0.0f, false},
        {1.0f, 0.1f, true},
        {0.81f, 0.0f, true},
        {1.0f, 0.95f, false},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f, false},
    };
    for (const Case& c : cases) {
        auto recogniser = Make();
        WindowOutputs window = Confident(kIndexTap);
        window.confidence = c.confidence;
        window.twist = c.twist;
        Feed(*recogniser, window);
        EXPECT_EQ(recogniser->m_state, c.opens ? State::EnteringGesture : State::Idle)
            << "confidence " << c.confidence << " twist " << c.twist;
    }
}

TEST_F(LightGestureRecognition, WhileDisabledWindowsMoveNothing)
{
    auto recogniser = Make();
    Feed(*recogniser, kQuiet);
    Feed(*recogniser, kQuiet);
    // An empty callback disables the recogniser; m_gestureCounter stays at 2, the count from the
    // two quiet windows fed before.
    recogniser->SetOnGestureReadyCallBack({});
    for (int i = 0; i < 5; ++i) {
        Feed(*recogniser, Confident(kIndexTap));
    }
    EXPECT_EQ(recogniser->m_state, State::Idle);
    EXPECT_EQ(recogniser->m_gestureCounter, 2u);
    EXPECT_TRUE(clicker->gestures.empty());
}

// The decision goes to the window whose gesture sits nearest the middle
// (|Localization[0] - 0.5| smallest), the earlier one on equal keys.
TEST_F(LightGestureRecognition, TheBestCentredWindowDecides)
{
    const std::vector<float> middleTap = ToFloats(Centre(HandType::Left, GestureType::MiddleTap));
    const std::vector<float> thumb = ToFloats(Centre(HandType::Left, GestureType::Thumb));
    struct Case {
        const char* name;
        std::vector<WindowOutputs> windows;
        GestureType expected;
    };
    // The keys are 0.4, 0.3, 0 in the first case, so Thumb wins; 0.05, 0.4, 0.2 in the second; and
    // 0.4, 0.1, 0.1 in the third, where IndexTap comes first.
    const std::vector<Case> cases = {
        {"third centred", {Confident(middleTap, 0.9f), Confident(kIndexTap, 0.2f), Confident(thumb, 0.5f)},
         GestureType::Thumb},
        {"first centred", {Confident(thumb, 0.45f), Confident(kIndexTap, 0.1f), Confident(middleTap, 0.7f)},
         GestureType::Thumb},
        {"equal keys, earlier wins", {Confident(middleTap, 0.9f), Confident(kIndexTap, 0.4f), Confident(thumb, 0.4f)},
         GestureType::IndexTap},
    };
    for (const Case& c : cases) {
        reported.clear();
        auto recogniser = Make();
        for (const WindowOutputs& window : c.windows) {
            Feed(*recogniser, window);
        }
        // The report falls in the third window after the opening one, here this quiet fourth
        // window, so only the three confident windows compete.
        Feed(*recogniser, kQuiet);
        EXPECT_EQ(reported, std::vector<GestureType>{c.expected}) << c.name;
    }
}

// Each collected window keeps its key, its inputs, the second localization value
// and its segmentation.
TEST_F(LightGestureRecognition, EachCollectedWindowKeepsWhatItWasCollectedWith)
{
    auto recogniser = Make();
    for (int k = 0; k < 3; ++k) {
        WindowOutputs window = Confident(kIndexTap);
        window.localization = {0.25f * static_cast<float>(k), 0.5f + 0.125f * static_cast<float>(k)};
        window.segmentation = std::vector<float>(static_cast<std::size_t>(k + 1), 2.0f);
        Feed(*recogniser, window);
    }
    ASSERT_EQ(recogniser->m_defaultClassifierData.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        const auto& [key, record] = recogniser->m_defaultClassifierData[k];
        // The key 0.5 - 0.25k equals |0.25k - 0.5| for k = 0, 1, 2, giving 0.5, 0.25 and 0.
        EXPECT_EQ(key, 0.5f - 0.25f * static_cast<float>(k)) << "window " << k;
        EXPECT_EQ(record.localization, 0.5f + 0.125f * static_cast<float>(k)) << "window " << k;
        EXPECT_EQ(record.segmentation, std::vector<float>(k + 1, 2.0f)) << "window " << k;
        EXPECT_EQ(record.inputs, inputs) << "window " << k;
    }
}

// Snap, Bloom and PinkyTap are never reported: the most probable tap is.
TEST_F(LightGestureRecognition, PointsNearerOtherCentresReportTheMostProbableTap)
{
    for (GestureType nearest : {GestureType::Snap, GestureType::Bloom, GestureType::PinkyTap}) {
        const Point& point = Centre(HandType::Left, nearest);
        const std::vector<double> expected = ExpectedProbabilities(LeftCentres(), point);
        GestureType expectedTap = GestureType::MiddleTap;
        // GestureType(k + 1) stands for probability entry k; the loop keeps the higher entry and
        // lets ties stay with the earlier tap.
        for (int k = 1; k < 3; ++k) {
            if (expected[k] > expected[static_cast<int>(expectedTap) - 1]) {
                expectedTap = static_cast<GestureType>(k + 1);
            }
        }
        reported.clear();
        auto recogniser = Make();
        // Four windows at one point: the opening one and three more, enough for the report.
        for (int i = 0; i < 4; ++i) {
            Feed(*recogniser, Confident(ToFloats(point)));
        }
        EXPECT_EQ(reported, std::vector<GestureType>{expectedTap}) << "nearest " << static_cast<int>(nearest);
    }
}

TEST_F(LightGestureRecognition, TheHandPicksTheLogitsAndTheCentres)
{
    // The same four windows report IndexTap on the left hand and Thumb on the right.
    EXPECT_EQ(ReportsOnHand(HandType::Left, 4), std::vector<GestureType>{GestureType::IndexTap});
    EXPECT_EQ(ReportsOnHand(HandType::Right, 4), std::vector<GestureType>{GestureType::Thumb});
}

TEST_F(LightGestureRecognition, ClearInTheMiddleOfAGestureReturnsToIdleAndKeepsTheEntries)
{
    auto recogniser = Make();
    for (int i = 0; i < 4; ++i) {
        Feed(*recogniser, Confident(kIndexTap));
    }
    Feed(*recogniser, kQuiet);
    // After a full gesture and a quiet window, these two open a new gesture with two entries;
    // Clear drops it without a report but leaves the entries until the next gesture opens.
    Feed(*recogniser, Confident(kIndexTap));
    Feed(*recogniser, Confident(kIndexTap));
    recogniser->Clear();
    EXPECT_EQ(recogniser->m_state, State::Idle);
    EXPECT_EQ(recogniser->m_gesture, GestureType::None);
    EXPECT_EQ(recogniser->m_defaultClassifierData.size(), 2u);
    Feed(*recogniser, kQuiet);
    EXPECT_EQ(recogniser->m_defaultClassifierData.size(), 2u);
    Feed(*recogniser, Confident(kIndexTap));
    EXPECT_EQ(recogniser->m_defaultClassifierData.size(), 1u) << "the next gesture empties them";
    EXPECT_EQ(reported, std::vector<GestureType>{GestureType::IndexTap});
}

TEST_F(LightGestureRecognition, CoolDownDropsTheOpenGesture)
{
    auto recogniser = Make();
    Feed(*recogniser, Confident(kIndexTap));
    Feed(*recogniser, Confident(kIndexTap));
    // The gesture opened two windows ago is dropped, so the quiet windows that would have carried
    // its report carry none.
    recogniser->SetToCoolDown();
    EXPECT_EQ(recogniser->m_state, State::Idle);
    Feed(*recogniser, kQuiet);
    Feed(*recogniser, kQuiet);
    EXPECT_TRUE(reported.empty());
}

// Production outputs hold no values: the confidence is 0 and nothing opens.
TEST_F(LightGestureRecognition, EmptyOutputsNeverOpenAGesture)
{
    auto recogniser = Make();
    for (int i = 0; i < 10; ++i) {
        // Both nine empty output vectors and an empty list give a confidence of 0, twenty calls in
        // all.
        recogniser->Compute({}, {}, std::vector<std::vector<float>>(9));
        recogniser->Compute({}, {}, {});
    }
    EXPECT_EQ(recogniser->m_state, State::Idle);
    EXPECT_TRUE(reported.empty());
}

// Two bands, one recogniser each, windows arriving in turn: each decides in
// its own third window after opening, whatever the other does meanwhile.
TEST_F(LightGestureRecognition, TwoRecognisersKeepTheirOwnTiming)
{
    auto first = Make();
    std::vector<GestureType> secondReported;
    // The pointer gives the second recogniser its own list of reports.
    auto second = Make(&secondReported);
    const std::vector<float> thumb = ToFloats(Centre(HandType::Left, GestureType::Thumb));

    // first opens at its window 0, second at its window 2.
    std::vector<std::size_t> firstAt;
    std::vector<std::size_t> secondAt;
    for (std::size_t i = 0; i < 8; ++i) {
        Feed(*first, Confident(kIndexTap));
        if (!reported.empty() && firstAt.empty()) {
            firstAt.push_back(i);
        }
        // The second gets two quiet windows first, so it opens at index 2 and reports at 5, three
        // windows later, just as the first opens at 0 and reports at 3.
        second->Compute({}, inputs, (i < 2 ? kQuiet : Confident(thumb)).Build());
        if (!secondReported.empty() && secondAt.empty()) {
            secondAt.push_back(i);
        }
    }
    EXPECT_EQ(firstAt, std::vector<std::size_t>{3});
    EXPECT_EQ(secondAt, std::vector<std::size_t>{5});
    EXPECT_EQ(reported.front(), GestureType::IndexTap);
    EXPECT_EQ(secondReported.front(), GestureType::Thumb);
}

} // namespace
