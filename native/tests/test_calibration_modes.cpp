/*
 * Checks how BasicGesturesRecognition picks and runs its calibration modes, through a subclass
 * that makes its protected state and steps public. A recogniser chooses InCalibration,
 * UsingCalibration or DefaultClassifier as each window opens, from the state of the current
 * gesture calibration, and keeps that mode until the next opening. In InCalibration the
 * best-centred collected window's first six embedding values go to the store through its change
 * callback, rated but not filtered. In UsingCalibration that window's embedding is classified by a
 * weighted vote over the six nearest stored embeddings. The vote and the silhouette grade of a
 * calibration are also checked on edge cases and against plain double-precision recomputations on
 * seeded random points.
 */
#include "Computation/GestureRecognition/BasicGesturesRecognition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "RecogniserFixture.h"

using namespace Tolva::Computation;
using namespace Tolva::Computation::Testing;

namespace {

// Opens the calibrated modes' state and steps to the tests.
class CalibratedRecogniser : public BasicGesturesRecognition {
public:
    using BasicGesturesRecognition::BasicGesturesRecognition;
    using BasicGesturesRecognition::FindAverageDistance;
    using BasicGesturesRecognition::FindGestureUsingWeightedKNearestNeighbours;
    using BasicGesturesRecognition::m_calibrationMode;
    using BasicGesturesRecognition::m_gesture;
    using BasicGesturesRecognition::m_gestureToGestureCounter;
    using BasicGesturesRecognition::m_inCalibrationData;
    using BasicGesturesRecognition::m_usingCalibrationData;
};

using Embeddings = BasicGesturesRecognition::GestureEmbeddings;
// The three gestures given calibration data by MakeReady and the random tests; Near puts each on
// the axis equal to its enum value minus one, so only gestures with values 1 to 6 fit its
// six-element point.
const GestureType kCalibrated[] = {GestureType::MiddleTap, GestureType::IndexTap, GestureType::Thumb};
// Quiet NaN and infinity build embeddings whose distance to a query is not finite, for the vote
// and grade edge cases.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInfinity = std::numeric_limits<float>::infinity();

// Copies a float list into an Eigen vector of the same length, so expected embeddings can be
// compared with the stored Eigen vectors.
Eigen::VectorXf Vector(const std::vector<float>& values)
{
    // Eigen sizes and indices are signed, hence the casts from std::size_t.
    Eigen::VectorXf vector(static_cast<Eigen::Index>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) {
        vector[static_cast<Eigen::Index>(i)] = values[i];
    }
    return vector;
}

// A point `distance` away from the origin along `axis`.
Eigen::VectorXf Along(float distance, int axis = 0)
{
    // Six dimensions: the vote and the grade compare embeddings on their first six values.
    Eigen::VectorXf point = Eigen::VectorXf::Zero(6);
    // `axis` must lie in 0 to 5; no bounds are checked.
    point[axis] = distance;
    return point;
}

// The embedding clusters of the calibration: MiddleTap, IndexTap and Thumb at 5
// on axes 0, 1 and 2; `offset` moves a point along axis 5.
std::vector<float> Near(GestureType gesture, float offset = 0.0f)
{
    // For example Near(IndexTap, 0.02f) gives five on IndexTap's axis and 0.02 on axis 5; offsets
    // on axis 5 let points of one cluster differ without moving toward another.
    std::vector<float> point(6, 0.0f);
    point[static_cast<std::size_t>(gesture) - 1] = 5.0f;
    point[5] = offset;
    return point;
}

// Left-hand Thumb centre used as the logits of every window Window builds, so whenever a test
// reports another gesture, the calibrated vote decided it and not the default classifier.
const std::vector<float> kThumbLogits = ToFloats(Centre(HandType::Left, GestureType::Thumb));

// A confident window: embedding `embedding` on both hands, the default
// classifier's point at the Thumb centre (so a default decision says Thumb), the
// gesture at `key` in the window, Localization[1] = `localization`, and with the
// fixture's inputs of 0.5 a gesture energy of 3 x 3 x 50 x 0.5 x `segmentation`.
WindowOutputs Window(const std::vector<float>& embedding, float key = 0.5f, float localization = 0.3f,
                     float segmentation = 0.4f)
{
    WindowOutputs window = Confident(kThumbLogits);
    // Element 0 is the key: 0.5 marks a centred window, and the best-centred tests raise it, e.g.
    // to 0.6, to move a window off centre.
    window.localization = {key, localization};
    window.embeddingLeft = embedding;
    window.embeddingRight = embedding;
    // Fifty equal values: with `segmentation` 0.4 the energy is 225 x 0.4 = 90, with 1.0 it is 225
    // and with 0 it is 0, the figures the quality tests expect.
    window.segmentation = std::vector<float>(50, segmentation);
    return window;
}

// Runs each test on a CalibratedRecogniser built for the BasicWithoutQuaternion model; Make, Feed,
// calibration, reported, texts, clicker and inputs come from RecogniserFixture.
class CalibrationModes : public RecogniserFixture<CalibratedRecogniser, ModelType::BasicWithoutQuaternion> {
protected:
    void SetUp() override
    {
        // Records every handover to the calibration store in call order: `changed` gets the
        // gesture it was filed under, `windows` the window's rating. The parameters are copied,
        // but their windowData still points into the recogniser's collected records.
        calibration->m_onCalibrationChangedCallBack = [this](GestureType gesture,
                                                             const CalibrationWindowParameters& parameters) {
            changed.push_back(gesture);
            windows.push_back(parameters);
        };
    }

    // One whole gesture: the opening window, windows 1 to 8 collected, window 9
    // deciding, window 10 starting the end test, and a quiet window ending it.
    void Gesture(CalibratedRecogniser& recogniser, const WindowOutputs& window)
    {
        // Eleven windows (0 to 10) plus one quiet one: twelve in all, which is why the counter
        // tests expect a rise of 12 per gesture.
        for (int i = 0; i <= 10; ++i) {
            Feed(recogniser, window);
        }
        Feed(recogniser, WindowOutputs());
    }

    // 15 embeddings per gesture around its cluster: a ready calibration.
    void MakeReady(bool enabled)
    {
        // Each gesture gets offsets 0 to 0.14 on axis 5, so a cluster spans at most 0.14 while
        // cluster centres lie about 7.07 apart (the root of 5 squared plus 5 squared).
        GestureCalibration& current = calibration->GetCurrentGestureCalibration();
        for (GestureType gesture : kCalibrated) {
            for (int i = 0; i < 15; ++i) {
                current.m_gestureEmbeddings[gesture].push_back(Vector(Near(gesture, 0.01f * static_cast<float>(i))));
            }
        }
        // UpdateIsReady must run after the embeddings are added, since it sets m_isReady from
        // them; `enabled` then decides between UsingCalibration and DefaultClassifier while no
        // gesture is being calibrated.
        current.UpdateIsReady();
        ASSERT_TRUE(current.m_isReady);
        current.m_isEnabled = enabled;
    }

    // True only when a collected log line equals `line` exactly; a line that merely contains it
    // does not count.
    bool Reported(const std::string& line) const { return std::find(texts.begin(), texts.end(), line) != texts.end(); }

    // Gesture under which each calibration window was handed to the store, one entry per callback.
    std::vector<GestureType> changed;
    // The parameters passed with each handover, in the same order as `changed`.
    std::vector<CalibrationWindowParameters> windows;
};

// The mode is chosen as a window opens, a gesture's or a twist's alike.
TEST_F(CalibrationModes, TheModeChosenAtEachOpening)
{
    // Expected mode per store state: calibrating any gesture other than None gives InCalibration
    // whatever ready and enabled say; with None, only ready and enabled together give
    // UsingCalibration.
    struct Case {
        GestureType calibrating;
        bool ready;
        bool enabled;
        BasicGesturesRecognition::CalibrationMode mode;
        const char* log;
    };
    const std::vector<Case> cases = {
        {GestureType::IndexTap, false, false, BasicGesturesRecognition::InCalibration, "Calibration mode = InCalibration"},
        {GestureType::Thumb, true, true, BasicGesturesRecognition::InCalibration, "Calibration mode = InCalibration"},
        {GestureType::None, true, true, BasicGesturesRecognition::UsingCalibration,
         "Calibration mode = UsingCalibration"},
        {GestureType::None, true, false, BasicGesturesRecognition::DefaultClassifier,
         "Calibration mode = DefaultClassifier"},
        {GestureType::None, false, true, BasicGesturesRecognition::DefaultClassifier,
         "Calibration mode = DefaultClassifier"},
    };
    // Debug level, so the mode line is collected into `texts`.
    logger = CollectingLogger(&texts, Logger::Debug);
    WindowOutputs twist;
    // A window carrying only a twist output of 0.95, enough to open a twist window.
    twist.twist = 0.95f;
    for (const Case& c : cases) {
        // Each store state is tried with a gesture window and a twist window, since both open a
        // window and so pick a mode.
        for (const WindowOutputs& opening : {Window(Near(GestureType::IndexTap)), twist}) {
            // The store is set before Make, so the fresh recogniser sees it at its first opening.
            calibration->CalibrateGesture(c.calibrating);
            GestureCalibration& current = calibration->GetCurrentGestureCalibration();
            current.m_isReady = c.ready;
            current.m_isEnabled = c.enabled;
            auto recogniser = Make();
            // Cleared after Make, so only lines logged by the opening window are searched.
            texts.clear();
            Feed(*recogniser, opening);
            EXPECT_EQ(recogniser->m_calibrationMode, c.mode) << c.log << ", twist " << opening.twist;
            EXPECT_TRUE(Reported(c.log)) << c.log << ", twist " << opening.twist;
        }
    }
}

// A calibration started within a window waits for the next one; one ended
// within a calibration window still hands that window's embedding over.
TEST_F(CalibrationModes, TheModeHoldsForTheWholeWindow)
{
    auto recogniser = Make();
    const WindowOutputs window = Window(Near(GestureType::IndexTap));
    // The window opens in DefaultClassifier mode; the calibration started next must not change it
    // before the next opening.
    Feed(*recogniser, window);
    calibration->CalibrateGesture(GestureType::IndexTap);
    for (int i = 0; i < 10; ++i) {
        Feed(*recogniser, window);
    }
    Feed(*recogniser, WindowOutputs());
    // Thumb comes from kThumbLogits, and no callback fired although IndexTap was being calibrated.
    EXPECT_EQ(reported, std::vector<GestureType>{GestureType::Thumb}) << "decided by the default classifier";
    EXPECT_TRUE(changed.empty());

    // This opening happens while IndexTap is being calibrated, so the window runs InCalibration.
    Feed(*recogniser, window);
    // Ending the calibration mid-window neither drops the collected embedding nor files it under
    // IndexTap: it goes under None, the gesture set at handover.
    calibration->CalibrateGesture(GestureType::None);
    // No quiet window follows: the handover already happens within these ten.
    for (int i = 0; i < 10; ++i) {
        Feed(*recogniser, window);
    }
    EXPECT_EQ(reported, std::vector<GestureType>{GestureType::Thumb}) << "a calibration window reports nothing";
    EXPECT_EQ(changed, std::vector<GestureType>{GestureType::None}) << "filed under the gesture calibrated now";
    EXPECT_EQ(calibration->GetCurrentGestureCalibration().m_gestureEmbeddings[GestureType::None].size(), 1u);
}

// The best-centred collected window goes to the store with its description;
// the application, the clicker and the double-tap bookkeeping hear nothing.
TEST_F(CalibrationModes, ACalibrationWindowHandsItsBestCentredEmbeddingToTheStore)
{
    auto recogniser = Make();
    // Set beforehand so the test can show that a calibration window leaves m_gesture alone.
    recogniser->m_gesture = GestureType::IndexTap;
    calibration->CalibrateGesture(GestureType::IndexTap);
    // Keys rise by 0.01 per step away from k = 5, so only window 5 has key 0.5; its localization
    // is 0.3 + 0.05 = 0.35 and axis 5 of its embedding is 5, marks that show which window was
    // kept.
    auto windowOf = [](int k) {
        // Window 5 sits in the middle; its embedding output is eight values long.
        std::vector<float> embedding = Near(GestureType::IndexTap, static_cast<float>(k));
        embedding.insert(embedding.end(), {7.0f, 8.0f});
        return Window(embedding, 0.5f + 0.01f * static_cast<float>(std::abs(k - 5)), 0.3f + 0.01f * static_cast<float>(k));
    };
    // Timestamps k and 100 + k tag each window's sensor data, so 105 in the kept record identifies
    // window 5.
    auto sncOf = [](int k) {
        std::vector<SncPackageData> snc(2);
        snc[0].timestamp = static_cast<std::uint32_t>(k);
        snc[1].timestamp = static_cast<std::uint32_t>(100 + k);
        return snc;
    };
    // Read before feeding: the counter must rise once per window even while calibrating.
    const int countBefore = recogniser->m_gestureToGestureCounter;
    for (int k = 0; k <= 10; ++k) {
        // Compute is called directly, not through Feed, to pass a distinct sensor package with
        // each window.
        recogniser->Compute(sncOf(k), inputs, windowOf(k).Build());
    }
    Feed(*recogniser, WindowOutputs());

    ASSERT_EQ(changed, std::vector<GestureType>{GestureType::IndexTap});
    const CalibrationWindowParameters& parameters = windows[0];
    EXPECT_EQ(parameters.windowQuality, WindowQualityType::Good);
    // 225 x 0.4 from the window's segmentation.
    EXPECT_NEAR(parameters.gestureEnergy, 90.0f, 1e-3f);
    EXPECT_FLOAT_EQ(parameters.localization, 0.35f);
    EXPECT_EQ(parameters.reserved, 0);
    ASSERT_EQ(recogniser->m_inCalibrationData.size(), 8u) << "windows 1 to 8";
    // Records start at window 1, so index 4 holds window 5.
    const AccumulationDataForInCalibration& record = recogniser->m_inCalibrationData[4].second;
    ASSERT_EQ(parameters.windowData, &record) << "window 5, kept until the next calibration window";
    ASSERT_EQ(record.sncWindow.size(), 2u);
    EXPECT_EQ(record.sncWindow[1].timestamp, 105u);
    EXPECT_EQ(record.inputs, inputs);
    EXPECT_EQ(record.embedding.size(), 8u);
    EXPECT_EQ(record.localizationOffset, 0.0f);
    EXPECT_EQ(record.segmentation, std::vector<float>(50, 0.4f));
    // Probabilities come from the default classifier's left centres against the Thumb point, for
    // gestures 1 to 6, although the window is filed, not classified.
    const std::vector<double> expected = ExpectedProbabilities(LeftCentres(), Centre(HandType::Left, GestureType::Thumb));
    for (int g = 1; g <= 6; ++g) {
        EXPECT_NEAR(record.probabilities.at(static_cast<GestureType>(g)), expected[g - 1], 1e-6) << "gesture " << g;
    }

    const auto& stored = calibration->GetCurrentGestureCalibration().m_gestureEmbeddings.at(GestureType::IndexTap);
    ASSERT_EQ(stored.size(), 1u);
    // The eight-value output is cut to its first six, and axis 5 holds 5 because k = 5.
    EXPECT_EQ(stored[0], Vector(Near(GestureType::IndexTap, 5.0f))) << "the first six values";

    EXPECT_TRUE(reported.empty());
    EXPECT_TRUE(clicker->gestures.empty());
    EXPECT_TRUE(texts.empty()) << "no UpdateGesture line";
    EXPECT_EQ(recogniser->m_gesture, GestureType::IndexTap);
    // Twelve windows, each counted once: no report reset the counter.
    EXPECT_EQ(recogniser->m_gestureToGestureCounter, countBefore + 12);

    // The next calibration window clears the records as it opens, so windowData from an earlier
    // handover is only to be read before then.
    Feed(*recogniser, windowOf(0));
    EXPECT_TRUE(recogniser->m_inCalibrationData.empty()) << "the next calibration window starts afresh";
}

// The window is rated but not filtered: whoever listens to the store judges it.
TEST_F(CalibrationModes, CalibrationWindowsOfAnyQualityReachTheStore)
{
    struct Case {
        float localization;
        float segmentation;
        WindowQualityType quality;
        float energy;
    };
    // Energy is 225 x segmentation; localization 0.9 and 0.85 both rate TooLong for IndexTap.
    const std::vector<Case> cases = {
        {0.3f, 0.4f, WindowQualityType::Good, 90.0f},
        {0.3f, 0.0f, WindowQualityType::TooWeak, 0.0f},
        {0.3f, 1.0f, WindowQualityType::TooStrong, 225.0f},
        {0.9f, 0.4f, WindowQualityType::TooLong, 90.0f},
        // Too long for the IndexTap being calibrated, not for the Thumb the window's logits point at.
        {0.85f, 0.4f, WindowQualityType::TooLong, 90.0f},
    };
    // Set once: every fresh recogniser in the loop opens in InCalibration for IndexTap, and all
    // five filings pile up under it.
    calibration->CalibrateGesture(GestureType::IndexTap);
    for (const Case& c : cases) {
        // Cleared per case, so exactly one handover is expected from each gesture.
        windows.clear();
        auto recogniser = Make();
        Gesture(*recogniser, Window(Near(GestureType::IndexTap), 0.5f, c.localization, c.segmentation));
        ASSERT_EQ(windows.size(), 1u) << "quality " << static_cast<int>(c.quality);
        EXPECT_EQ(windows[0].windowQuality, c.quality);
        EXPECT_NEAR(windows[0].gestureEnergy, c.energy, 1e-3f);
    }
    // Every case was filed, whatever its rating.
    EXPECT_EQ(calibration->GetCurrentGestureCalibration().m_gestureEmbeddings[GestureType::IndexTap].size(), cases.size());
    EXPECT_TRUE(reported.empty());
}

TEST_F(CalibrationModes, ATwistWhileCalibratingProducesNothing)
{
    // Twenty twist windows while calibrating Thumb, then a quiet one: in this mode a twist
    // reports, clicks and files nothing.
    calibration->CalibrateGesture(GestureType::Thumb);
    auto recogniser = Make();
    WindowOutputs twist;
    twist.twist = 0.95f;
    for (int i = 0; i < 20; ++i) {
        Feed(*recogniser, twist);
    }
    Feed(*recogniser, WindowOutputs());
    EXPECT_TRUE(reported.empty());
    EXPECT_TRUE(clicker->gestures.empty());
    EXPECT_TRUE(changed.empty());
}

// With a ready and enabled calibration the vote decides, taps double as in the
// default mode, and a twist is reported as it opens.
TEST_F(CalibrationModes, CalibratedWindowsAreClassifiedByTheVote)
{
    // Ready and enabled, so each fresh recogniser opens in UsingCalibration.
    MakeReady(true);
    auto recogniser = Make();
    // 0.02 on axis 5 sits inside the IndexTap cluster, while kThumbLogits would make the default
    // classifier say Thumb.
    Gesture(*recogniser, Window(Near(GestureType::IndexTap, 0.02f)));
    EXPECT_EQ(recogniser->m_calibrationMode, BasicGesturesRecognition::UsingCalibration);
    EXPECT_EQ(reported, std::vector<GestureType>{GestureType::IndexTap}) << "the default classifier would say Thumb";
    // A second IndexTap straight after the first is what yields DoubleIndexTap in the expected
    // list.
    Gesture(*recogniser, Window(Near(GestureType::IndexTap, 0.5f)));
    WindowOutputs twist;
    twist.twist = 0.95f;
    // A single twist window is enough: it is reported as it opens.
    Feed(*recogniser, twist);
    // Twenty quiet windows separate the twist from the MiddleTaps that follow.
    for (int i = 0; i < 20; ++i) {
        Feed(*recogniser, WindowOutputs());
    }
    // A MiddleTap whose confidence holds until window 23 is followed by its double tap.
    for (int i = 0; i < 23; ++i) {
        Feed(*recogniser, Window(Near(GestureType::MiddleTap)));
    }
    // Two quiet windows close the last gesture before the lists are compared.
    Feed(*recogniser, WindowOutputs());
    Feed(*recogniser, WindowOutputs());
    const std::vector<GestureType> expected = {GestureType::IndexTap, GestureType::DoubleIndexTap, GestureType::Twist,
                                               GestureType::MiddleTap, GestureType::DoubleMiddleTap};
    EXPECT_EQ(reported, expected);
    EXPECT_EQ(clicker->gestures, expected);
    EXPECT_TRUE(changed.empty()) << "using a calibration changes nothing in it";
}

// The hand picks the embedding output that is filed while calibrating and voted
// on once calibrated.
TEST_F(CalibrationModes, TheHandPicksTheEmbedding)
{
    // The left embedding lies in the MiddleTap cluster and the right in the IndexTap one, so the
    // filed or voted gesture shows which hand's output was used.
    WindowOutputs window = Window(Near(GestureType::MiddleTap));
    window.embeddingRight = Near(GestureType::IndexTap);
    struct Case {
        HandType hand;
        GestureType nearest;
    };
    const Case cases[] = {{HandType::Left, GestureType::MiddleTap}, {HandType::Right, GestureType::IndexTap}};

    calibration->CalibrateGesture(GestureType::Thumb);
    // A reference into the store taken once; each case's filing is read as its latest entry.
    const auto& filed = calibration->GetCurrentGestureCalibration().m_gestureEmbeddings[GestureType::Thumb];
    for (const Case& c : cases) {
        auto recogniser = Make();
        recogniser->SetHand(c.hand);
        Gesture(*recogniser, window);
        ASSERT_FALSE(filed.empty());
        EXPECT_EQ(filed.back(), Vector(Near(c.nearest))) << "hand " << static_cast<int>(c.hand);
    }
    // Calibration ended and the store cleared so the Thumb filings, which lie in other clusters,
    // do not join the vote MakeReady sets up.
    calibration->CalibrateGesture(GestureType::None);
    calibration->GetCurrentGestureCalibration().Clear();

    MakeReady(true);
    for (const Case& c : cases) {
        // Cleared per case so each hand's single report is compared alone.
        reported.clear();
        auto recogniser = Make();
        recogniser->SetHand(c.hand);
        Gesture(*recogniser, window);
        EXPECT_EQ(reported, std::vector<GestureType>{c.nearest}) << "hand " << static_cast<int>(c.hand);
    }
}

// The best-centred collected window is voted on and rated, the earliest of
// equally centred ones; not the last one collected, nor the opening window.
TEST_F(CalibrationModes, TheBestCentredCalibratedWindowDecides)
{
    // Key 0.6 is off centre and 0.5 centred; segmentation 1.0 gives energy 225, rated too strong
    // as in the quality test.
    const WindowOutputs middleTap = Window(Near(GestureType::MiddleTap), 0.6f);
    const WindowOutputs centredIndexTap = Window(Near(GestureType::IndexTap), 0.5f);
    const WindowOutputs centredThumb = Window(Near(GestureType::Thumb), 0.5f);
    const WindowOutputs tooStrongIndexTap = Window(Near(GestureType::IndexTap), 0.6f, 0.3f, 1.0f);
    const WindowOutputs centredTooStrongIndexTap = Window(Near(GestureType::IndexTap), 0.5f, 0.3f, 1.0f);
    struct Case {
        const char* name;
        WindowOutputs others;
        // Collected window (1 to 8) -> its outputs, in place of `others`.
        std::map<int, WindowOutputs> windows;
        std::vector<GestureType> expected;
    };
    // Index 0 is the opening window and is not collected, so the centred Thumb there in the first
    // case is ignored and the IndexTap at 3 decides. In the last two cases only the best-centred
    // window's quality counts: a too strong centred window blocks the report, while too strong
    // off-centre ones do not.
    const std::vector<Case> cases = {
        {"the centred window among MiddleTaps", middleTap, {{0, centredThumb}, {3, centredIndexTap}},
         {GestureType::IndexTap}},
        {"two centred windows: the earlier", middleTap, {{2, centredThumb}, {6, centredIndexTap}},
         {GestureType::Thumb}},
        {"the centred window is too strong", Window(Near(GestureType::IndexTap), 0.6f),
         {{4, centredTooStrongIndexTap}}, {}},
        {"only the centred window is strong enough", tooStrongIndexTap, {{5, centredIndexTap}},
         {GestureType::IndexTap}},
    };
    // Made ready once; each case's fresh recogniser opens in UsingCalibration.
    MakeReady(true);
    for (const Case& c : cases) {
        reported.clear();
        auto recogniser = Make();
        for (int k = 0; k <= 10; ++k) {
            // Windows named in the case replace `others`; the rest use it.
            const auto chosen = c.windows.find(k);
            Feed(*recogniser, chosen == c.windows.end() ? c.others : chosen->second);
        }
        Feed(*recogniser, WindowOutputs());
        // The eight collected windows 1 to 8 are still held after the decision.
        EXPECT_EQ(recogniser->m_usingCalibrationData.size(), 8u) << c.name;
        EXPECT_EQ(reported, c.expected) << c.name;
    }
}

// A window of poor quality is dropped: nothing reported, nothing forgotten.
TEST_F(CalibrationModes, APoorCalibratedWindowReportsNothing)
{
    struct Case {
        const char* name;
        WindowOutputs window;
    };
    // Logits at the left Snap centre, whatever the embedding, rate the window too strange.
    WindowOutputs strange = Window(Near(GestureType::IndexTap));
    strange.logitsLeft = ToFloats(Centre(HandType::Left, GestureType::Snap));
    // Segmentation 200 / 225 gives an energy of exactly 200, already too strong; 0.1 gives 22.5,
    // too weak.
    const std::vector<Case> cases = {
        {"energy 200: too strong", Window(Near(GestureType::IndexTap), 0.5f, 0.3f, 200.0f / 225.0f)},
        {"too long", Window(Near(GestureType::IndexTap), 0.5f, 0.9f)},
        {"too weak", Window(Near(GestureType::IndexTap), 0.5f, 0.3f, 0.1f)},
        {"too strange", strange},
    };
    MakeReady(true);
    for (const Case& c : cases) {
        reported.clear();
        auto recogniser = Make();
        // Set beforehand: a dropped window must leave the last gesture as it was and keep
        // counting, 12 for one whole gesture on a fresh recogniser.
        recogniser->m_gesture = GestureType::MiddleTap;
        Gesture(*recogniser, c.window);
        EXPECT_TRUE(reported.empty()) << c.name;
        EXPECT_EQ(recogniser->m_gesture, GestureType::MiddleTap) << c.name;
        EXPECT_EQ(recogniser->m_gestureToGestureCounter, 12) << c.name;
    }
}

// The store's per-gesture clearing keeps the ready flag: with nothing left to
// vote the window stays undecided, and the last tap is not forgotten.
TEST_F(CalibrationModes, AReadyCalibrationWithNothingLeftToVoteDecidesNothing)
{
    MakeReady(true);
    auto recogniser = Make();
    Gesture(*recogniser, Window(Near(GestureType::IndexTap)));
    // Per-gesture clearing empties the lists but leaves m_isReady as it was, as the next assertion
    // checks.
    for (GestureType gesture : kCalibrated) {
        calibration->ClearGestureCalibration(gesture);
    }
    ASSERT_TRUE(calibration->GetCurrentGestureCalibration().m_isReady);
    Gesture(*recogniser, Window(Near(GestureType::IndexTap)));
    // Still UsingCalibration, since ready and enabled remain; the empty vote returns None and
    // nothing new is reported.
    EXPECT_EQ(recogniser->m_calibrationMode, BasicGesturesRecognition::UsingCalibration);
    EXPECT_EQ(reported, std::vector<GestureType>{GestureType::IndexTap});
    EXPECT_EQ(recogniser->m_gesture, GestureType::IndexTap);
    EXPECT_EQ(recogniser->m_gestureToGestureCounter, 14) << "two windows after the report and the whole second one";
}

TEST_F(CalibrationModes, VoteCases)
{
    // Every case queries from the origin unless it tests the query itself, so a stored point's
    // distance is its Along value.
    const Eigen::VectorXf origin = Eigen::VectorXf::Zero(6);
    auto copies = [](int count, const Eigen::VectorXf& value) { return std::vector<Eigen::VectorXf>(count, value); };
    // Its distance to any point is NaN.
    Eigen::VectorXf withNaN = Along(1.0f);
    withNaN[3] = kNaN;
    // Zero on the first six values, so at distance 0 from the origin; the 100 in element 7 would
    // dominate if it were compared.
    Eigen::VectorXf longer = Eigen::VectorXf::Zero(8);
    longer[7] = 100.0f;
    struct Case {
        const char* name;
        Eigen::VectorXf query;
        Embeddings stored;
        GestureType expected;
    };
    // Weights are 1 / (distance + 1e-5) summed per gesture over the six nearest; equal weights go
    // to the lower gesture value. Two at 1.5 weigh 2 / 1.5 = 1.33 against 1 for the one at 1. At
    // the boundary, seven lie at distance 1: equal distances are taken in gesture order, so
    // IndexTap's three enter before Thumb's, three of which fill the six; weights tie at 3 and
    // IndexTap wins.
    const std::vector<Case> cases = {
        {"an identical embedding weighs 1 / (0 + 1e-5) = 100000, more than five at 4.5e-5",
         origin,
         {{GestureType::IndexTap, {origin}}, {GestureType::MiddleTap, copies(5, Along(4.5e-5f))}},
         GestureType::IndexTap},
        {"five at 3.5e-5 weigh 5 / 4.5e-5, more than 100000",
         origin,
         {{GestureType::IndexTap, {origin}}, {GestureType::MiddleTap, copies(5, Along(3.5e-5f))}},
         GestureType::MiddleTap},
        {"two farther outweigh the nearest",
         origin,
         {{GestureType::IndexTap, {Along(1.0f)}}, {GestureType::Thumb, copies(2, Along(1.5f))}},
         GestureType::Thumb},
        {"six at equal distance, three each: MiddleTap wins",
         origin,
         {{GestureType::IndexTap, copies(3, Along(1.0f, 1))}, {GestureType::MiddleTap, copies(3, Along(1.0f))}},
         GestureType::MiddleTap},
        {"equal distances at the boundary: the smaller gesture is taken first",
         origin,
         {{GestureType::Thumb, copies(4, Along(1.0f, 2))}, {GestureType::IndexTap, copies(3, Along(1.0f, 1))}},
         GestureType::IndexTap},
        {"only the six nearest vote",
         origin,
         {{GestureType::IndexTap, copies(6, Along(1.0f))}, {GestureType::Thumb, copies(20, Along(1.1f))}},
         GestureType::IndexTap},
        {"fewer than six: all vote",
         origin,
         {{GestureType::IndexTap, {Along(1.0f)}}, {GestureType::Thumb, {Along(2.0f)}}},
         GestureType::IndexTap},
        {"one stored", origin, {{GestureType::Thumb, {Along(3.0f)}}}, GestureType::Thumb},
        {"nothing stored: no decision", origin, {}, GestureType::None},
        {"empty lists: no decision",
         origin,
         {{GestureType::IndexTap, {}}, {GestureType::Thumb, {}}},
         GestureType::None},
        {"not finite distances are skipped",
         origin,
         {{GestureType::IndexTap, {withNaN, Along(kInfinity), Along(1e30f)}}, {GestureType::Thumb, {Along(3.0f)}}},
         GestureType::Thumb},
        // Sorted, the six are Thumb 0.7, 0.7, IndexTap 1, 1, 1, Thumb 1.5: Thumb
        // weighs 2 / 0.7 + 1 / 1.5 = 3.52 against 3. Were the NaN one of the six,
        // the Thumb at 1.5 would drop out and IndexTap win.
        {"an embedding at a NaN distance takes none of the six places",
         origin,
         {{GestureType::MiddleTap, {withNaN}},
          {GestureType::IndexTap, copies(3, Along(1.0f))},
          {GestureType::Thumb, {Along(0.7f), Along(0.7f), Along(1.5f)}}},
         GestureType::Thumb},
        // 1 / 1e-5 for the identical IndexTap; 1 / 2e-5 twice for MiddleTap, each
        // exactly half of it, so the float sums tie although IndexTap is nearer.
        {"equal total weights: the lower gesture wins, not the nearer",
         origin,
         {{GestureType::IndexTap, {origin}}, {GestureType::MiddleTap, copies(2, Along(0.00001f))}},
         GestureType::MiddleTap},
        {"embeddings shorter than six are skipped",
         origin,
         {{GestureType::IndexTap, {Eigen::VectorXf::Zero(3)}}, {GestureType::Thumb, {Along(3.0f)}}},
         GestureType::Thumb},
        {"longer embeddings are compared on their first six",
         origin,
         {{GestureType::IndexTap, {longer}}, {GestureType::Thumb, {Along(0.5f)}}},
         GestureType::IndexTap},
        {"embeddings under None do not vote",
         origin,
         {{GestureType::None, copies(6, origin)}, {GestureType::Thumb, {Along(3.0f)}}},
         GestureType::Thumb},
        {"any gesture stored votes", origin, {{GestureType::Snap, {Along(1.0f)}}}, GestureType::Snap},
        {"a query shorter than six: no decision",
         Eigen::VectorXf::Zero(5),
         {{GestureType::Thumb, {Along(3.0f)}}},
         GestureType::None},
        {"a query with NaN: no decision", withNaN, {{GestureType::Thumb, {Along(3.0f)}}}, GestureType::None},
    };
    auto recogniser = Make();
    for (const Case& c : cases) {
        EXPECT_EQ(recogniser->FindGestureUsingWeightedKNearestNeighbours(c.query, c.stored), c.expected) << c.name;
    }
}

// Against a plain double-precision vote: every (distance, gesture) pair sorted,
// the six first weighed.
TEST_F(CalibrationModes, TheVoteAgreesWithAnIndependentComputation)
{
    // Fixed seed, so the same 45 stored points and 200 queries come up on each run.
    std::mt19937 random(7);
    // Values in [-3, 3), so the three random sets overlap and the vote is not trivial.
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    auto point = [&] {
        Eigen::VectorXf p(6);
        for (Eigen::Index i = 0; i < 6; ++i) {
            p[i] = value(random);
        }
        return p;
    };
    Embeddings stored;
    for (GestureType gesture : kCalibrated) {
        for (int i = 0; i < 15; ++i) {
            stored[gesture].push_back(point());
        }
    }
    // Sorting the (distance, gesture) pairs puts equal distances in gesture order, and the strict
    // > over the ascending map keeps the lowest gesture on equal weights, the tie rules VoteCases
    // pins down.
    auto expected = [&](const Eigen::VectorXf& query) {
        std::vector<std::pair<double, int>> pairs;
        for (const auto& [gesture, list] : stored) {
            for (const Eigen::VectorXf& e : list) {
                double squares = 0.0;
                for (Eigen::Index i = 0; i < 6; ++i) {
                    squares += (static_cast<double>(e[i]) - query[i]) * (static_cast<double>(e[i]) - query[i]);
                }
                pairs.emplace_back(std::sqrt(squares), static_cast<int>(gesture));
            }
        }
        std::sort(pairs.begin(), pairs.end());
        std::map<int, double> weights;
        // The six nearest of 45 pairs; the float vote must match this double one on every query.
        for (std::size_t i = 0; i < 6; ++i) {
            weights[pairs[i].second] += 1.0 / (pairs[i].first + 1e-5);
        }
        int best = 0;
        double bestWeight = 0.0;
        for (const auto& [gesture, weight] : weights) {
            if (weight > bestWeight) {
                best = gesture;
                bestWeight = weight;
            }
        }
        return static_cast<GestureType>(best);
    };
    auto recogniser = Make();
    std::map<GestureType, int> decided;
    for (int q = 0; q < 200; ++q) {
        const Eigen::VectorXf query = point();
        const GestureType gesture = recogniser->FindGestureUsingWeightedKNearestNeighbours(query, stored);
        EXPECT_EQ(gesture, expected(query)) << "query " << q;
        ++decided[gesture];
    }
    // Three decided gestures show the queries did not all fall to one set.
    EXPECT_EQ(decided.size(), 3u) << "the queries reach every gesture";
}

TEST_F(CalibrationModes, GradeCases)
{
    // A NaN on axis 4 makes its distance to every other point NaN.
    Eigen::VectorXf withNaN = Along(2.0f);
    withNaN[4] = kNaN;
    struct Case {
        const char* name;
        Embeddings embeddings;
        float expected;
    };
    // MiddleTap {0, 2}, IndexTap {10} along one axis: silhouettes (10 - 1) / 10,
    // (8 - 1) / 8 and (9 - 0) / 9, mean 0.925.
    const Embeddings separated = {{GestureType::MiddleTap, {Along(0.0f), Along(2.0f)}},
                                  {GestureType::IndexTap, {Along(10.0f)}}};
    // An empty Thumb list must leave the grade at 0.925.
    Embeddings withEmptyThumb = separated;
    withEmptyThumb[GestureType::Thumb] = {};
    // A two-value embedding added to MiddleTap must also leave 0.925.
    Embeddings withShort = separated;
    withShort[GestureType::MiddleTap].push_back(Eigen::VectorXf::Zero(2));
    // Cases with no non-empty other gesture, with both spreads 0, or with a NaN all grade 0 rather
    // than NaN.
    const std::vector<Case> cases = {
        {"empty map", {}, 0.0f},
        {"one gesture", {{GestureType::Thumb, {Along(1.0f), Along(2.0f)}}}, 0.0f},
        {"two gestures by hand", separated, 0.925f},
        {"an empty set is skipped", withEmptyThumb, 0.925f},
        {"an embedding shorter than six is skipped", withShort, 0.925f},
        {"only empty others", {{GestureType::MiddleTap, {Along(0.0f), Along(2.0f)}}, {GestureType::IndexTap, {}}}, 0.0f},
        {"both spreads 0", {{GestureType::MiddleTap, {Along(1.0f)}}, {GestureType::IndexTap, {Along(1.0f)}}}, 0.0f},
        {"overlapping sets",
         {{GestureType::MiddleTap, {Along(0.0f), Along(2.0f)}}, {GestureType::IndexTap, {Along(1.0f)}}},
         // e = 0: a 1, b 1, s 0; e = 2: s 0; e = 1: a 0, b 1, s 1. Mean 1/3.
         1.0f / 3.0f},
        {"a NaN value",
         {{GestureType::MiddleTap, {Along(0.0f), withNaN}}, {GestureType::IndexTap, {Along(10.0f)}}},
         0.0f},
    };
    for (const Case& c : cases) {
        const float grade = BasicGesturesRecognition::ComputeGestureCalibrationGrade(c.embeddings);
        // max(a, b) is 0 in the both spreads 0 case, yet no NaN may come out.
        EXPECT_FALSE(std::isnan(grade)) << c.name;
        EXPECT_FLOAT_EQ(grade, c.expected) << c.name;
    }
    // An empty set has no mean distance: NaN is returned.
    EXPECT_TRUE(std::isnan(CalibratedRecogniser::FindAverageDistance({}, Along(1.0f))));
    // Distances 0, 2 and 4 from the origin (the last along axis 1), mean 2.
    EXPECT_FLOAT_EQ(CalibratedRecogniser::FindAverageDistance({Along(0.0f), Along(2.0f), Along(4.0f, 1)}, Along(0.0f)),
                    (0.0f + 2.0f + std::sqrt(16.0f)) / 3.0f);
}

// Against the silhouette computed plainly in double.
TEST_F(CalibrationModes, TheGradeAgreesWithAnIndependentComputation)
{
    // Seeded normal noise scaled by 2 on all six values spreads each five-point cluster, so
    // silhouettes vary from point to point.
    std::mt19937 random(11);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    Embeddings embeddings;
    for (GestureType gesture : kCalibrated) {
        for (int i = 0; i < 5; ++i) {
            std::vector<float> p = Near(gesture);
            for (float& v : p) {
                v += 2.0f * noise(random);
            }
            embeddings[gesture].push_back(Vector(p));
        }
    }
    auto distance = [](const Eigen::VectorXf& x, const Eigen::VectorXf& y) {
        double squares = 0.0;
        for (Eigen::Index i = 0; i < 6; ++i) {
            squares += (static_cast<double>(x[i]) - y[i]) * (static_cast<double>(x[i]) - y[i]);
        }
        return std::sqrt(squares);
    };
    // The own set includes e itself at distance 0, as in GradeCases, where e = 0 gets a = (0 + 2)
    // / 2 = 1.
    auto mean = [&](const std::vector<Eigen::VectorXf>& set, const Eigen::VectorXf& e) {
        double sum = 0.0;
        for (const auto& m : set) {
            sum += distance(m, e);
        }
        return sum / static_cast<double>(set.size());
    };
    double sum = 0.0;
    int count = 0;
    for (const auto& [gesture, own] : embeddings) {
        for (const auto& e : own) {
            const double a = mean(own, e);
            // b becomes the smallest mean distance from e to any other gesture's set.
            double b = std::numeric_limits<double>::infinity();
            for (const auto& [other, set] : embeddings) {
                if (other != gesture) {
                    b = std::min(b, mean(set, e));
                }
            }
            // Silhouette of e: (b - a) / max(a, b), within -1 to 1.
            sum += (b - a) / std::max(a, b);
            ++count;
        }
    }
    const double expected = sum / count;
    // The 1e-5 tolerance covers the difference between the float grade and this double sum.
    EXPECT_NEAR(BasicGesturesRecognition::ComputeGestureCalibrationGrade(embeddings), expected, 1e-5);
    // A positive mean shows the points lie, on average, nearer their own set than any other.
    EXPECT_GT(expected, 0.0) << "the clusters stand apart";
}

} // namespace
