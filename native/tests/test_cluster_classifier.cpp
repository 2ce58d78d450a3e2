/*
 * Checks the cluster classifier against the test tables: its fixed per-hand cluster centres, the
 * class probabilities it derives from a point's distances to those centres (compared with a
 * double-precision softmax reference), and the static helpers that pick the winning tap, read
 * model output values and choose the best entry. The Probabilities helper routes a point through a
 * built window of model outputs into GetTensorProbabilities. The other tests call the helpers
 * directly.
 */
#include "Computation/GestureRecognition/ClusterClassifier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "RecogniserTestParts.h"

using namespace Tolva::Computation;
using namespace Tolva::Computation::Testing;

namespace {

// The six classes that have a cluster centre. The tests find each class's centre and expected
// probability at the gesture's integer value minus one, so these six must take the values 1 to 6.
const GestureType kClasses[] = {GestureType::MiddleTap, GestureType::IndexTap, GestureType::Thumb,
                                GestureType::Snap,      GestureType::Bloom,    GestureType::PinkyTap};

// Runs one point through GetTensorProbabilities for the given hand. Centres for both hands fill
// the map the classifier takes, and the point becomes that hand's logits. The other hand gets
// empty logits.
std::map<GestureType, float> Probabilities(HandType hand, const std::vector<float>& point)
{
    std::map<HandType, std::vector<Eigen::VectorXf>> centres;
    ClusterClassifier::InitLeftClustersCenters(centres[HandType::Left]);
    ClusterClassifier::InitRightClustersCenters(centres[HandType::Right]);
    WindowOutputs window;
    window.logitsLeft = hand == HandType::Left ? point : std::vector<float>{};
    window.logitsRight = hand == HandType::Right ? point : std::vector<float>{};
    std::map<GestureType, float> probabilities;
    ClusterClassifier::GetTensorProbabilities(window.Build(), hand, centres, probabilities);
    return probabilities;
}

TEST(ClusterClassifier, CentresAreTheTablesOfEachHand)
{
    for (HandType hand : {HandType::Left, HandType::Right}) {
        std::vector<Eigen::VectorXf> centres;
        if (hand == HandType::Left) {
            ClusterClassifier::InitLeftClustersCenters(centres);
        } else {
            ClusterClassifier::InitRightClustersCenters(centres);
        }
        ASSERT_EQ(centres.size(), 6u);
        for (GestureType gesture : kClasses) {
            const Eigen::VectorXf& centre = centres[static_cast<int>(gesture) - 1];
            ASSERT_EQ(centre.size(), 6);
            for (int i = 0; i < 6; ++i) {
                // Exact equality: the classifier's float table must hold the reference doubles
                // rounded to float, not merely values close to them.
                EXPECT_EQ(centre[i], static_cast<float>(Centre(hand, gesture)[i]))
                    << "hand " << static_cast<int>(hand) << " gesture " << static_cast<int>(gesture) << " value " << i;
            }
        }
    }
}

// A point at each centre of each hand, and the zero point: the float softmax
// agrees with the double one.
TEST(ClusterClassifier, ProbabilitiesMatchTheSoftmaxOfNegatedDistances)
{
    for (HandType hand : {HandType::Left, HandType::Right}) {
        const auto& centres = hand == HandType::Left ? LeftCentres() : RightCentres();
        std::vector<Point> points(centres);
        // Besides each centre, the six-value zero point is checked. It is the same point that the
        // short and empty logits cases below reduce to.
        points.push_back(Point(6, 0.0));
        for (const Point& point : points) {
            const std::vector<double> expected = ExpectedProbabilities(centres, point);
            const auto probabilities = Probabilities(hand, ToFloats(point));
            ASSERT_EQ(probabilities.size(), 6u);
            for (GestureType gesture : kClasses) {
                // The absolute tolerance of 1e-5 absorbs float arithmetic measured against the
                // double reference.
                EXPECT_NEAR(probabilities.at(gesture), expected[static_cast<int>(gesture) - 1], 1e-5)
                    << "hand " << static_cast<int>(hand) << " point[0] " << point[0] << " gesture "
                    << static_cast<int>(gesture);
            }
        }
    }
}

TEST(ClusterClassifier, TellingValuesOfTheLeftHand)
{
    const auto atIndexTap = Probabilities(HandType::Left, ToFloats(Centre(HandType::Left, GestureType::IndexTap)));
    // Pinned value: at its own centre IndexTap takes 0.99951 of the probability. FindMaxGestureId
    // picks it because IndexTap is one of the three taps it weighs.
    EXPECT_NEAR(atIndexTap.at(GestureType::IndexTap), 0.99951, 1e-5);
    EXPECT_EQ(ClusterClassifier::FindMaxGestureId(atIndexTap), GestureType::IndexTap);

    const auto atZero = Probabilities(HandType::Left, std::vector<float>(6, 0.0f));
    // At the zero point MiddleTap dominates with 0.98248. The empty-logits case in the next test
    // must reproduce this value.
    EXPECT_NEAR(atZero.at(GestureType::MiddleTap), 0.98248, 1e-5);
    EXPECT_EQ(ClusterClassifier::FindMaxGestureId(atZero), GestureType::MiddleTap);
}

TEST(ClusterClassifier, MissingPointValuesCountAsZero)
{
    // Three values instead of six. The reference pads the last three with zeros, so the classifier
    // must count absent coordinates as 0.
    const std::vector<float> shortPoint = {6.05f, -7.327f, -2.917f};
    const auto probabilities = Probabilities(HandType::Left, shortPoint);
    const std::vector<double> expected = ExpectedProbabilities(LeftCentres(), {6.05, -7.327, -2.917, 0.0, 0.0, 0.0});
    for (GestureType gesture : kClasses) {
        EXPECT_NEAR(probabilities.at(gesture), expected[static_cast<int>(gesture) - 1], 1e-5)
            << "gesture " << static_cast<int>(gesture);
    }
    // No logits at all: the zero point.
    EXPECT_NEAR(Probabilities(HandType::Left, {}).at(GestureType::MiddleTap), 0.98248, 1e-5);
}

// Far from every centre each exponential underflows: no gesture is supported,
// and no NaN comes out.
TEST(ClusterClassifier, AFarPointHasZeroProbabilitiesAndDecidesNone)
{
    const auto probabilities = Probabilities(HandType::Right, std::vector<float>(6, 1.0e6f));
    // All six keys still come back, each exactly 0. FindMaxGestureId needs a value above zero, so
    // it returns None.
    ASSERT_EQ(probabilities.size(), 6u);
    for (const auto& [gesture, probability] : probabilities) {
        EXPECT_EQ(probability, 0.0f) << "gesture " << static_cast<int>(gesture);
    }
    EXPECT_EQ(ClusterClassifier::FindMaxGestureId(probabilities), GestureType::None);
}

TEST(ClusterClassifier, ProbabilitiesOverwriteTheirKeysAndLeaveOthers)
{
    // Twist is not one of the six classes. It shows that keys outside the computed set survive,
    // while MiddleTap's stale 7 must be replaced.
    std::map<GestureType, float> probabilities = {{GestureType::MiddleTap, 7.0f}, {GestureType::Twist, 0.5f}};
    // Six equal inputs give every class an equal share, 1/6 each, whatever the common value is.
    ClusterClassifier::ComputeProbabilities(std::vector<float>(6, 1.0f), probabilities);
    EXPECT_FLOAT_EQ(probabilities.at(GestureType::MiddleTap), 1.0f / 6.0f);
    EXPECT_EQ(probabilities.at(GestureType::Twist), 0.5f);
}

// FindMaxGestureId weighs only MiddleTap, IndexTap and Thumb, and ignores Snap, PinkyTap and None
// entries however large. Ties go to MiddleTap. A winner needs a value above zero, so all-zero,
// all-NaN and empty maps give None.
TEST(ClusterClassifier, MaxGestureAmongTheThreeTaps)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::map<GestureType, float> probabilities;
        GestureType expected;
    };
    const std::vector<Case> cases = {
        {"IndexTap highest", {{GestureType::MiddleTap, 0.2f}, {GestureType::IndexTap, 0.5f}, {GestureType::Thumb, 0.3f}},
         GestureType::IndexTap},
        {"MiddleTap and IndexTap equal", {{GestureType::MiddleTap, 0.4f}, {GestureType::IndexTap, 0.4f}, {GestureType::Thumb, 0.2f}},
         GestureType::MiddleTap},
        {"all three equal", {{GestureType::MiddleTap, 0.1f}, {GestureType::IndexTap, 0.1f}, {GestureType::Thumb, 0.1f}},
         GestureType::MiddleTap},
        {"Snap highest is never reported",
         {{GestureType::MiddleTap, 0.01f}, {GestureType::IndexTap, 0.02f}, {GestureType::Thumb, 0.03f}, {GestureType::Snap, 0.94f}},
         GestureType::Thumb},
        {"all three zero", {{GestureType::MiddleTap, 0.0f}, {GestureType::IndexTap, 0.0f}, {GestureType::Thumb, 0.0f}, {GestureType::PinkyTap, 1.0f}},
         GestureType::None},
        {"all NaN", {{GestureType::MiddleTap, nan}, {GestureType::IndexTap, nan}, {GestureType::Thumb, nan}},
         GestureType::None},
        {"a None entry takes no part",
         {{GestureType::None, 0.9f}, {GestureType::MiddleTap, 0.05f}, {GestureType::IndexTap, 0.03f}},
         GestureType::MiddleTap},
        {"empty", {}, GestureType::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClusterClassifier::FindMaxGestureId(c.probabilities), c.expected) << c.name;
    }
}

TEST(ClusterClassifier, OutputValuesMissingFromAShortOutputCountAsZero)
{
    WindowOutputs window;
    window.localization = {0.25f};
    const auto outputs = window.Build();
    // Values are read by index, with 0 for anything absent. A one-value localization yields 0.25
    // at index 0 and 0 at index 1. An output never set yields 0, and so does an empty output list.
    EXPECT_EQ(ClusterClassifier::OutputValue(outputs, ModelOutput::Localization, 0), 0.25f);
    EXPECT_EQ(ClusterClassifier::OutputValue(outputs, ModelOutput::Localization, 1), 0.0f);
    EXPECT_EQ(ClusterClassifier::OutputValue(outputs, ModelOutput::Proportional, 0), 0.0f);
    EXPECT_EQ(ClusterClassifier::OutputValue({}, ModelOutput::Twist, 0), 0.0f);
    // A list holding a single output has no Segmentation output, so Output returns an empty
    // vector.
    EXPECT_TRUE(ClusterClassifier::Output({{1.0f}}, ModelOutput::Segmentation).empty());
    // LocalizationKey is the first localization value, 0.25 here, and falls back to 0.5 when there
    // are no outputs at all.
    EXPECT_EQ(ClusterClassifier::LocalizationKey(outputs), 0.25f);
    EXPECT_EQ(ClusterClassifier::LocalizationKey({}), 0.5f);
}

// FindBest returns the index of the smallest key and keeps the first on ties: {0.2, 0.1, 0.1}
// gives 1. An empty list also gives 0, which is not a valid index, so callers must check for
// emptiness first.
TEST(ClusterClassifier, BestEntryHasTheSmallestKeyAndTheEarliestOnTies)
{
    struct Case {
        std::vector<float> keys;
        std::size_t expected;
    };
    const std::vector<Case> cases = {
        {{0.3f, 0.1f, 0.2f}, 1},
        {{0.2f, 0.1f, 0.1f}, 1},
        {{0.0f, 0.0f}, 0},
        {{0.4f}, 0},
        {{}, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<float, int>> entries;
        for (float key : c.keys) {
            // Every second member is 0, so only the keys can decide.
            entries.emplace_back(key, 0);
        }
        EXPECT_EQ(ClusterClassifier::FindBest(entries), c.expected) << "first key of " << c.keys.size();
    }
}

} // namespace
