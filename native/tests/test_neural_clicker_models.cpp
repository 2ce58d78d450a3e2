/*
 * Tests four neural clicker models through their probes (recurrent, gyroscope, SNC and tap stage),
 * each a ModelNeuralClickerAlgorithem. The tests check what each model loads and needs, how Update
 * flattens an inertial or SNC window into three model inputs, and how raw model outputs become
 * processed directions. They then follow those directions into regions or scalars and on to press,
 * release or undecided answers. A probe must go through Init, which Built calls, before Update.
 * Tests feed raw outputs with WriteRawOutput, or for the recurrent probe with a per-update script,
 * and they read or push the probes' queues directly.
 */
#include "NeuralClickerProbes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace Tolva::Computation;
using namespace Tolva::Computation::Testing;

namespace {

using Answer = ModelNeuralClickerAlgorithem::PressOrRelease;

// A NaN component checks that regions and scalars fall back to a fixed answer instead of passing
// NaN through.
const float kNan = std::numeric_limits<float>::quiet_NaN();
// Used as the angle exactly at the ±π edge in the recurrent sector cases.
const double kPi = std::acos(-1.0);

// Makes a probe that reads models from "models/" with a logger that collects messages into log
// when one is given. It runs Init before returning, so the probe is ready for Update.
template <typename Probe>
std::shared_ptr<Probe> Built(std::vector<std::string>* log = nullptr)
{
    auto probe = std::make_shared<Probe>("models/", QuietLogger(log));
    probe->Init();
    return probe;
}

// Everything CheckDescription compares for one model, in the order the checks run.
struct Description {
    std::string fileName;
    std::string version;
    std::vector<unsigned> windows; // SNC, norm, quaternion, raw accelerometer, gyroscope
    // The one DataType for which IsDataNeeded must be true; every other code must give false.
    DataType needs;
    // Expected GetTensorFlowInputDims, one {batch, length} pair per input, for example three
    // inputs of {1, 292} for the recurrent model.
    std::vector<std::vector<int>> dims;
    // Number of raw output vectors the model owns; they stay empty until something writes them.
    std::size_t rawOutputs;
    // One entry per processed output, giving its length; SNC's {2, 2, 2, 2} means four outputs of
    // two values each.
    std::vector<std::size_t> processedShape;
};

// Checks a model before and after Init. Before Init, the processed outputs already exist as zeros
// and there are no inputs. Init logs a single line, sets the path and version, and creates one
// empty input per dimension pair. It leaves the raw outputs empty, every output string empty and
// both proportional outputs at zero.
template <typename Probe>
void CheckDescription(const Description& expected)
{
    // The version string doubles as the label in every failure message.
    const std::string& name = expected.version;
    std::vector<std::string> log;
    auto probe = std::make_shared<Probe>("models/", QuietLogger(&log));

    // ASSERT rather than EXPECT, so the loop below never indexes past a shorter output list.
    ASSERT_EQ(probe->GetTensorFlowOutputs().size(), expected.processedShape.size()) << name;
    for (std::size_t k = 0; k < expected.processedShape.size(); ++k) {
        EXPECT_EQ(probe->GetTensorFlowOutputs()[k], std::vector<float>(expected.processedShape[k], 0.0f))
            << name << " starts with processed output " << k << " all zeros";
    }
    // Inputs only appear at Init, as the count check further down shows.
    EXPECT_TRUE(probe->GetTensorFlowInputs().empty()) << name;

    probe->Init();
    // Init must log exactly one message, naming the full model path.
    EXPECT_EQ(log, std::vector<std::string>{"InitTensorFlowLight models/" + expected.fileName}) << name;
    EXPECT_EQ(probe->GetModelPath(), "models/" + expected.fileName) << name;
    EXPECT_EQ(probe->GetModelVersion(), expected.version);

    // Same order as Description::windows: SNC, norm, quaternion, raw accelerometer, gyroscope.
    const std::vector<unsigned> windows = {
        probe->GetNumOfSncPackagesInWindow(), probe->GetNumOfImuAccNormPackagesInWindow(),
        probe->GetNumOfImuQuaternionPackagesInWindow(), probe->GetNumOfImuAccRawPackagesInWindow(),
        probe->GetNumOfImuGyroPackagesInWindow()};
    EXPECT_EQ(windows, expected.windows) << name;

    // Walks every DataType code from 0 to EmbeddedLevitap, so a model that also wants a second
    // stream fails here.
    for (int code = 0; code <= static_cast<int>(DataType::EmbeddedLevitap); ++code) {
        const auto type = static_cast<DataType>(code);
        EXPECT_EQ(probe->IsDataNeeded(type), type == expected.needs) << name << " data type " << code;
    }

    EXPECT_EQ(probe->GetTensorFlowInputDims(), expected.dims) << name;
    ASSERT_EQ(probe->GetTensorFlowInputs().size(), expected.dims.size()) << name;
    for (const std::vector<float>& input : probe->GetTensorFlowInputs()) {
        EXPECT_TRUE(input.empty()) << name << ": inputs stay empty until the first update";
    }
    ASSERT_EQ(probe->RawOutputs().size(), expected.rawOutputs) << name;
    for (const std::vector<float>& output : probe->RawOutputs()) {
        EXPECT_TRUE(output.empty()) << name << ": no model fills its raw outputs";
    }

    // Indices 0 to 9 all give an empty string, even past the model's output count.
    for (unsigned index = 0; index < 10; ++index) {
        EXPECT_EQ(probe->GetTensorFlowOutputString(index), "") << name << " output " << index;
    }
    EXPECT_EQ(probe->GetTensorFlowProportionalOutput(false), 0.0f) << name;
    EXPECT_EQ(probe->GetTensorFlowProportionalOutput(true), 0.0f) << name;
}

// The per-input lengths come from the windows: 37 × 8 − 4 = 292 and 49 × 8 − 3 = 389 inertial
// samples, and 17 × 18 = 306 SNC samples, as the flattening tests below trace.
TEST(NeuralClickerModels, EachModelHasItsFileWindowsDataNeedsAndShapes)
{
    const std::vector<std::vector<int>> three292(3, {1, 292});
    const std::vector<std::vector<int>> three389(3, {1, 389});
    const std::vector<std::vector<int>> three306(3, {1, 306});
    CheckDescription<RnnProbe>({"rnn_neural_clicker.tflite", "RnnNeuralClickerAlgorithem", {0, 0, 0, 37, 0},
                                DataType::ImuAccRaw, three292, 4, {4}});
    CheckDescription<GyroProbe>({"neural_clicker_gyro_fe.tflite", "GyroNeuralClickerAlgorithem", {0, 0, 0, 0, 49},
                                 DataType::ImuGyro, three389, 2, {2}});
    CheckDescription<SncProbe>({"neural_clicker_snc.tflite", "SncNeuralClickerAlgorithem", {17, 0, 0, 0, 0},
                                DataType::Snc, three306, 8, {2, 2, 2, 2}});
    // The tap stage has no sensor windows and a single input of 8 values, taken from a history
    // rather than from packages.
    CheckDescription<TabStageProbe>({"tap_stage2.tflite", "TabStageAlgorithem", {0, 0, 0, 0, 0},
                                     DataType::ImuAccRaw, {{1, 8}}, 2, {2}});
}

// Each inertial package holds 8 samples. Each input is one axis across the whole window, with the
// first few samples dropped. For example, the recurrent model's 37 packages give 296 samples, and
// dropping 4 leaves 292. One package gives 8 − 4 = 4. The gyroscope's 49 packages give 392 − 3 =
// 389, and its empty window gives nothing.
TEST(NeuralClickerModels, InertialWindowsGoAxisByAxisWithoutTheirFirstSamples)
{
    struct Case {
        std::string name;
        std::shared_ptr<ModelNeuralClickerAlgorithem> model;
        PackageType type;
        int packages;
        // Leading samples of the window left out of each axis.
        int skipped;
        // Expected input length, equal to 8 × packages − skipped when that is positive.
        std::size_t length;
    };
    const std::vector<Case> cases = {
        {"recurrent, full window", Built<RnnProbe>(), PackageType::ImuAccRaw, 37, 4, 292},
        {"recurrent, one package", Built<RnnProbe>(), PackageType::ImuAccRaw, 1, 4, 4},
        {"gyroscope, full window", Built<GyroProbe>(), PackageType::ImuGyro, 49, 3, 389},
        {"gyroscope, empty window", Built<GyroProbe>(), PackageType::ImuGyro, 0, 3, 0},
    };
    for (const Case& c : cases) {
        // A first, longer window shows that each update starts its inputs afresh.
        c.model->Update(NumberedImuWindow(c.type, 50));
        // This second update must replace, not append to, what the 50-package update wrote.
        c.model->Update(NumberedImuWindow(c.type, c.packages));
        const std::vector<std::vector<float>>& inputs = c.model->GetTensorFlowInputs();
        ASSERT_EQ(inputs.size(), 3u) << c.name;
        // Input 0 holds y, input 1 z, input 2 x.
        const int axisOfInput[3] = {1, 2, 0};
        for (int input = 0; input < 3; ++input) {
            std::vector<float> expected;
            // n counts the window's samples in order, so the expected input skips exactly the
            // first c.skipped of them.
            for (int n = c.skipped; n < 8 * c.packages; ++n) {
                expected.push_back(ImuValue(axisOfInput[input], n));
            }
            EXPECT_EQ(inputs[input].size(), c.length) << c.name << ", input " << input;
            EXPECT_EQ(inputs[input], expected) << c.name << ", input " << input;
        }
    }
}

// SNC packages carry 18 samples per channel, and the whole 17-package window goes in: 17 × 18 =
// 306 values per input, none skipped.
TEST(NeuralClickerModels, SncWindowGoesChannelByChannelWithNothingLeftOut)
{
    auto snc = Built<SncProbe>();
    // A longer window first, so that anything left over from it would show up in the comparison
    // below.
    snc->Update(NumberedSncWindow(20, 100));
    snc->Update(NumberedSncWindow(17));
    const std::vector<std::vector<float>>& inputs = snc->GetTensorFlowInputs();
    ASSERT_EQ(inputs.size(), 3u);
    // Channel 1 goes to input 2, channel 2 to input 0, channel 3 to input 1.
    const int channelOfInput[3] = {1, 2, 0};
    for (int input = 0; input < 3; ++input) {
        std::vector<float> expected;
        // Every sample from the first, since SNC drops nothing.
        for (int n = 0; n < 17 * 18; ++n) {
            expected.push_back(SncValue(channelOfInput[input], n));
        }
        EXPECT_EQ(inputs[input].size(), 306u) << "input " << input;
        EXPECT_EQ(inputs[input], expected) << "input " << input;
    }
}

// Normalises in double and rounds once to float, the reference a model's direction is compared
// against; (3, 4) gives (0.6, 0.8).
std::vector<float> UnitOf(double a, double b)
{
    const double n = std::sqrt(a * a + b * b);
    return {static_cast<float>(a / n), static_cast<float>(b / n)};
}

// Checks the size first, then each value with EXPECT_FLOAT_EQ, which allows a few ULPs of
// rounding. A failed size check returns from this helper only, not from the calling test.
void ExpectValues(const std::vector<float>& actual, const std::vector<float>& expected, const std::string& what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_FLOAT_EQ(actual[i], expected[i]) << what << ", value " << i;
    }
}

// The recurrent model's output is its direction followed by the two raw values. The gyroscope's is
// the direction alone, and SNC normalises each of its four raw outputs. Values past the first two
// are ignored, so (3, 4, 99) gives (0.6, 0.8, 3, 4).
TEST(NeuralClickerModels, ProcessedOutputsAreDirectionsOfTheFirstTwoRawValues)
{
    auto rnn = Built<RnnProbe>();
    // Written before Update, so that update picks the value up.
    rnn->WriteRawOutput(0, {3.0f, 4.0f, 99.0f});
    rnn->Update(NumberedImuWindow(PackageType::ImuAccRaw, 37));
    ExpectValues(rnn->GetTensorFlowOutputs()[0], {0.6f, 0.8f, 3.0f, 4.0f}, "recurrent: direction, then the values");

    auto gyro = Built<GyroProbe>();
    gyro->WriteRawOutput(0, {-1.0f, 2.0f});
    gyro->Update(NumberedImuWindow(PackageType::ImuGyro, 49));
    ExpectValues(gyro->GetTensorFlowOutputs()[0], UnitOf(-1.0, 2.0), "gyroscope");

    // Processed outputs 0, 1, 2, 3 come from raw outputs 2, 0, 3, 1.
    auto snc = Built<SncProbe>();
    // Kept in double so that UnitOf computes the expected direction from the same numbers that are
    // written as floats.
    const std::vector<std::vector<double>> raw = {{0.0, 2.0}, {1.0, 1.0}, {3.0, 4.0}, {-5.0, 0.0}};
    for (std::size_t i = 0; i < raw.size(); ++i) {
        snc->WriteRawOutput(i, {static_cast<float>(raw[i][0]), static_cast<float>(raw[i][1])});
    }
    snc->Update(NumberedSncWindow(17));
    // Processed output k is checked against raw output rawOfProcessed[k].
    const std::size_t rawOfProcessed[4] = {2, 0, 3, 1};
    for (std::size_t k = 0; k < 4; ++k) {
        const std::vector<double>& r = raw[rawOfProcessed[k]];
        ExpectValues(snc->GetTensorFlowOutputs()[k], UnitOf(r[0], r[1]), "SNC processed output " + std::to_string(k));
    }
}

// After a first update with (3, 4), a second update whose raw output is empty, has one value or is
// the zero vector keeps the previous direction (0.6, 0.8). The recurrent model still copies a full
// zero pair into its value slots, giving (0.6, 0.8, 0, 0), but it keeps the old values when it has
// fewer than two.
TEST(NeuralClickerModels, MissingShortOrZeroRawOutputsLeaveTheDirectionAndMakeNoNaN)
{
    struct Case {
        std::string name;
        std::vector<float> raw;
        std::vector<float> rnn;  // recurrent output after (3, 4), then this raw output
        std::vector<float> unit; // gyroscope and SNC output after (3, 4), then this raw output
    };
    const std::vector<Case> cases = {
        {"empty, as in production", {}, {0.6f, 0.8f, 3.0f, 4.0f}, {0.6f, 0.8f}},
        {"one value", {5.0f}, {0.6f, 0.8f, 3.0f, 4.0f}, {0.6f, 0.8f}},
        {"zero vector has no direction", {0.0f, 0.0f}, {0.6f, 0.8f, 0.0f, 0.0f}, {0.6f, 0.8f}},
    };
    for (const Case& c : cases) {
        auto rnn = Built<RnnProbe>();
        // The recurrent probe takes its raw output from this script, one entry for each Update:
        // (3, 4) first, then the case's value.
        rnn->script = {{3.0f, 4.0f}, c.raw};
        rnn->Update(NumberedImuWindow(PackageType::ImuAccRaw, 37));
        // This second update consumes c.raw.
        rnn->Update(NumberedImuWindow(PackageType::ImuAccRaw, 37));
        ExpectValues(rnn->GetTensorFlowOutputs()[0], c.rnn, "recurrent, " + c.name);

        auto gyro = Built<GyroProbe>();
        gyro->WriteRawOutput(0, {3.0f, 4.0f});
        gyro->Update(NumberedImuWindow(PackageType::ImuGyro, 49));
        gyro->WriteRawOutput(0, c.raw);
        gyro->Update(NumberedImuWindow(PackageType::ImuGyro, 49));
        ExpectValues(gyro->GetTensorFlowOutputs()[0], c.unit, "gyroscope, " + c.name);

        auto snc = Built<SncProbe>();
        // Raw output 1 feeds processed output 3, which is the one checked below.
        snc->WriteRawOutput(1, {3.0f, 4.0f});
        snc->Update(NumberedSncWindow(17));
        snc->WriteRawOutput(1, c.raw);
        snc->Update(NumberedSncWindow(17));
        ExpectValues(snc->GetTensorFlowOutputs()[3], c.unit, "SNC, " + c.name);
    }

    // Never written: the zeros of construction stay.
    auto snc = Built<SncProbe>();
    snc->Update(NumberedSncWindow(17));
    for (const std::vector<float>& output : snc->GetTensorFlowOutputs()) {
        EXPECT_EQ(output, std::vector<float>(2, 0.0f));
    }
}

// Region by angle: from −1 to 1 radian inclusive is region 2, and above 1 up to about 2.14 is
// region 3. Below −1 down to about −2.14 is region 1. Everything else is region 0, including π and
// a NaN component. For example, (0, 1) at π/2 is region 3, and (0, −1) is region 1.
TEST(NeuralClickerModels, RegionsSplitTheCircleIntoThreeSectorsAndTheRest)
{
    struct Case {
        std::vector<float> direction;
        unsigned region;
    };
    const std::vector<Case> cases = {
        {{1.0f, 0.0f}, 2},  {{0.0f, 1.0f}, 3},  {{0.0f, -1.0f}, 1}, {{-1.0f, 0.0f}, 0},
        {Direction(-1.0), 2}, {Direction(-1.01), 1}, {Direction(1.0), 2}, {Direction(1.01), 3},
        {Direction(2.13), 3}, {Direction(2.15), 0}, {Direction(-2.13), 1}, {Direction(-2.15), 0},
        {{kNan, 1.0f}, 0},
        // The values beyond the first two play no part.
        {{1.0f, 0.0f, -7.0f, 7.0f}, 2},
    };
    // One probe answers every case in turn.
    auto rnn = Built<RnnProbe>();
    for (const Case& c : cases) {
        EXPECT_EQ(rnn->ComputeRegion(c.direction), c.region)
            << "direction (" << c.direction[0] << ", " << c.direction[1] << ")";
    }
}

TEST(NeuralClickerModels, SncMapsTheVotedDirectionToAScalar)
{
    struct Case {
        std::vector<float> vote;
        float scalar;
    };
    // Sector bounds: acos(0.405) ~ 1.1538, acos(0.745) ~ 0.7303, acos(-0.405) ~ 1.9878, acos(-0.745) ~ 2.4113.
    const std::vector<Case> cases = {
        {{1.0f, 0.0f}, 0.5f},  {{0.0f, 1.0f}, 1.0f},   {{-1.0f, 0.0f}, -1.0f}, {{0.0f, -1.0f}, 0.0f},
        {Direction(-1.2), 0.0f}, {Direction(-1.1), 0.5f}, {Direction(0.72), 0.5f}, {Direction(0.74), 1.0f},
        {Direction(1.98), 1.0f}, {Direction(2.0), -0.5f}, {Direction(2.41), -0.5f}, {Direction(2.42), -1.0f},
        {Direction(-3.0), 0.0f}, {{kNan, kNan}, -1.0f},
        // Fewer than two values are never read.
        {{}, 0.0f}, {{1.0f}, 0.0f},
    };
    auto snc = Built<SncProbe>();
    for (const Case& c : cases) {
        // The angle serves only the failure message, and is computed only when two values exist to
        // read.
        const float angle = c.vote.size() >= 2 ? std::atan2(c.vote[1], c.vote[0]) : 0.0f;
        EXPECT_EQ(snc->MapToScalar(c.vote), c.scalar) << "angle " << angle << " of a vote of " << c.vote.size();
    }
}

// Here the sectors are symmetric. An angle of magnitude up to 1.2239 gives 1.0, and a magnitude
// above 1.9177 gives 0.0. Between the two, a negative angle gives 0.5 and a positive one −0.5; for
// example, −1.5 gives 0.5, 1.3 gives −0.5 and 1.95 gives 0.0.
TEST(NeuralClickerModels, RecurrentMapToScalarHasItsOwnSectors)
{
    struct Case {
        double angle;
        float scalar;
    };
    // Sector bounds: acos(-0.34) ~ 1.9177, acos(0.34) ~ 1.2239.
    const std::vector<Case> cases = {
        {-3.0, 0.0f}, {-2.0, 0.0f}, {-1.9, 0.5f}, {-1.5, 0.5f}, {-1.2, 1.0f}, {0.0, 1.0f},
        {1.2, 1.0f},  {1.3, -0.5f}, {1.9, -0.5f}, {1.95, 0.0f}, {kPi, 0.0f},
    };
    auto rnn = Built<RnnProbe>();
    for (const Case& c : cases) {
        EXPECT_EQ(rnn->MapToScalar(Direction(c.angle)), c.scalar) << "angle " << c.angle;
    }
    // A NaN direction falls through to 0.0, unlike SNC's −1.0.
    EXPECT_EQ(rnn->MapToScalar({kNan, 0.0f}), 0.0f);
}

// The SNC and recurrent models add up the newest five queued scalars. A sum strictly above 2
// presses (2.5) and a sum below 0 releases (−0.5). Exactly 2, exactly 0, and a NaN sum are all
// undecided. The gyroscope and tap stage answer undecided whatever the queue holds.
TEST(NeuralClickerModels, ThresholdOfTheScalarSumPressesAboveTwoAndReleasesBelowZero)
{
    struct Case {
        std::vector<float> scalars;
        Answer answer;
    };
    const std::vector<Case> cases = {
        {{0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, ModelNeuralClickerAlgorithem::Press},
        {{1.0f, 1.0f, 0.0f, 0.0f, 0.0f}, ModelNeuralClickerAlgorithem::Undecided},
        {{0.5f, 0.5f, 0.5f, 0.5f, 0.0f}, ModelNeuralClickerAlgorithem::Undecided},
        {{-0.5f, 0.0f, 0.0f, 0.0f, 0.0f}, ModelNeuralClickerAlgorithem::Release},
        {{0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, ModelNeuralClickerAlgorithem::Undecided},
        {{1.0f, 1.0f, 1.0f, -1.0f, -1.0f}, ModelNeuralClickerAlgorithem::Undecided},
        {{kNan, 1.0f, 1.0f, 1.0f, 1.0f}, ModelNeuralClickerAlgorithem::Undecided},
        // Only the newest five count: the first 0.5 has dropped out.
        {{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f}, ModelNeuralClickerAlgorithem::Undecided},
    };
    for (const Case& c : cases) {
        auto snc = Built<SncProbe>();
        auto rnn = Built<RnnProbe>();
        auto gyro = Built<GyroProbe>();
        auto tabStage = Built<TabStageProbe>();
        // The sum only labels failure messages; the models compute their own.
        float sum = 0.0f;
        for (float scalar : c.scalars) {
            // Pushed straight into each queue, with no Update, so only the threshold logic is
            // exercised.
            snc->m_scalarsQueue.Push(scalar);
            rnn->m_scalarsQueue.Push(scalar);
            gyro->m_scalarsQueue.Push(scalar);
            tabStage->m_scalarsQueue.Push(scalar);
            sum += scalar;
        }
        EXPECT_EQ(snc->ComputePressOrReleaseByThreshold(), c.answer) << "SNC, first of sum " << sum;
        EXPECT_EQ(rnn->ComputePressOrReleaseByThreshold(), c.answer) << "recurrent, first of sum " << sum;
        EXPECT_EQ(gyro->ComputePressOrReleaseByThreshold(), ModelNeuralClickerAlgorithem::Undecided);
        EXPECT_EQ(tabStage->ComputePressOrReleaseByThreshold(), ModelNeuralClickerAlgorithem::Undecided);
    }
}

// Plays a sequence of regions into a fresh recurrent probe. For each region it scripts a raw
// output lying in that region and runs Update with an empty window. Then it records the answer,
// one answer per region.
std::vector<Answer> RecurrentAnswers(const std::vector<unsigned>& regions)
{
    auto rnn = Built<RnnProbe>();
    std::vector<Answer> answers;
    for (unsigned region : regions) {
        rnn->script.push_back(RegionDirection(region));
        rnn->Update({});
        answers.push_back(rnn->ComputePressOrRelease());
    }
    return answers;
}

// Needs three regions before any answer. It presses only when the oldest of the newest three is 1,
// the newest is 2, and the middle one is 1 or 2. Any other triple releases, not undecided. In the
// long run, (1, 2, 2) presses and the following (2, 2, 2) releases.
TEST(NeuralClickerModels, RecurrentModelPressesOnlyWhenItsDirectionTurnsFromLowerToMiddle)
{
    const Answer U = ModelNeuralClickerAlgorithem::Undecided;
    const Answer P = ModelNeuralClickerAlgorithem::Press;
    const Answer R = ModelNeuralClickerAlgorithem::Release;
    struct Case {
        std::vector<unsigned> regions;
        std::vector<Answer> answers;
    };
    const std::vector<Case> cases = {
        {{1, 1, 2}, {U, U, P}},
        {{1, 2, 2}, {U, U, P}},
        {{1, 2, 3}, {U, U, R}},
        {{2, 2, 2}, {U, U, R}},
        {{1, 2, 1}, {U, U, R}},
        {{0, 1, 2}, {U, U, R}},
        {{1, 0, 2}, {U, U, R}},
        {{1, 3, 2}, {U, U, R}},
        // A longer run: each answer looks at the newest three regions only.
        {{1, 1, 2, 2, 2, 0, 1, 1, 2}, {U, U, P, P, R, R, R, R, P}},
    };
    for (const Case& c : cases) {
        std::string regions;
        for (unsigned region : c.regions) {
            regions += std::to_string(region) + " ";
        }
        EXPECT_EQ(RecurrentAnswers(c.regions), c.answers) << "regions " << regions;
    }
}

// The first six decisions are undecided. By the seventh, the model holds three processed outputs
// and five scalars, and answers from their sum. For example, (−0.4, 0.8) is at angle 2.034, which
// maps to −0.5, and five of them sum to −2.5, so it releases.
TEST(NeuralClickerModels, SncAnswersAtItsSeventhDecisionFromTheSumOfFiveVotedScalars)
{
    struct Case {
        std::string name;
        std::vector<float> raw; // raw output 1, which becomes processed output 3
        Answer seventh;
    };
    const std::vector<Case> cases = {
        {"scalar 0.5, sum 2.5", {1.0f, 0.0f}, ModelNeuralClickerAlgorithem::Press},
        {"scalar 1.0, sum 5", {0.0f, 2.0f}, ModelNeuralClickerAlgorithem::Press},
        {"scalar 0.0, sum 0", {0.0f, -3.0f}, ModelNeuralClickerAlgorithem::Undecided},
        {"scalar -0.5, sum -2.5", {-0.4f, 0.8f}, ModelNeuralClickerAlgorithem::Release},
        {"scalar -1.0, sum -5", {-1.0f, 0.0f}, ModelNeuralClickerAlgorithem::Release},
    };
    for (const Case& c : cases) {
        auto snc = Built<SncProbe>();
        snc->WriteRawOutput(1, c.raw);
        for (int decision = 1; decision <= 7; ++decision) {
            snc->Update(NumberedSncWindow(17));
            const Answer answer = snc->ComputePressOrRelease();
            if (decision < 7) {
                EXPECT_EQ(answer, ModelNeuralClickerAlgorithem::Undecided) << c.name << ", decision " << decision;
            } else {
                EXPECT_EQ(answer, c.seventh) << c.name;
            }
        }
        // The queues stop growing at these sizes.
        EXPECT_EQ(snc->m_outputsQueue.m_queue.size(), 3u) << c.name;
        EXPECT_EQ(snc->m_scalarsQueue.m_queue.size(), 5u) << c.name;
    }
}

// NaN directions never compare equal, so no vote forms. After eight decisions the output queue is
// full but no scalar was ever queued.
TEST(NeuralClickerModels, AVoteWithoutAgreeingPairAnswersUndecidedAndPushesNoScalar)
{
    auto snc = Built<SncProbe>();
    snc->WriteRawOutput(1, {kNan, kNan});
    for (int decision = 1; decision <= 8; ++decision) {
        snc->Update(NumberedSncWindow(17));
        EXPECT_EQ(snc->ComputePressOrRelease(), ModelNeuralClickerAlgorithem::Undecided) << "decision " << decision;
    }
    EXPECT_EQ(snc->m_outputsQueue.m_queue.size(), 3u);
    EXPECT_TRUE(snc->m_scalarsQueue.m_queue.empty());
}

// Neither model queues outputs or answers anything but undecided, even with a direction written
// and ten updates run.
TEST(NeuralClickerModels, GyroscopeAndTapStageModelsNeverDecide)
{
    auto gyro = Built<GyroProbe>();
    auto tabStage = Built<TabStageProbe>();
    gyro->WriteRawOutput(0, {1.0f, 0.0f});
    tabStage->WriteRawOutput(0, {1.0f, 0.0f});
    // Eight values, the least the tap stage works with.
    std::deque<float> history(8, 1.0f);
    for (int decision = 1; decision <= 10; ++decision) {
        gyro->Update(NumberedImuWindow(PackageType::ImuGyro, 49));
        tabStage->Update(history);
        EXPECT_EQ(gyro->ComputePressOrRelease(), ModelNeuralClickerAlgorithem::Undecided) << "decision " << decision;
        EXPECT_EQ(tabStage->ComputePressOrRelease(), ModelNeuralClickerAlgorithem::Undecided)
            << "decision " << decision;
    }
    EXPECT_TRUE(gyro->m_outputsQueue.m_queue.empty());
    EXPECT_TRUE(tabStage->m_outputsQueue.m_queue.empty());
}

// With fewer than eight history values, Update changes nothing: the history, the empty input and
// the zero output all stay. With eight or more, it trims the history to its newest eight in place.
// It uses those eight as input and copies raw output 0 unchanged. For example, with ten held, the
// values from index 2 on remain.
TEST(NeuralClickerModels, TapStageWorksOnTheLastEightHistoryValues)
{
    struct Case {
        std::size_t held;
        bool works;
        std::size_t firstKept; // the oldest value it keeps, when it works
    };
    const std::vector<Case> cases = {{2, false, 0}, {4, false, 0}, {6, false, 0}, {8, true, 0}, {10, true, 2}};
    for (const Case& c : cases) {
        auto tabStage = Built<TabStageProbe>();
        std::deque<float> history;
        for (std::size_t i = 0; i < c.held; ++i) {
            // Distinct values of the form i + 0.5 show exactly which ones survive the trim.
            history.push_back(static_cast<float>(i) + 0.5f);
        }
        // Not normalised: the tap stage passes its raw values on as they are.
        tabStage->WriteRawOutput(0, {3.0f, 4.0f});
        tabStage->Update(history);

        const std::vector<float>& input = tabStage->GetTensorFlowInputs()[0];
        if (!c.works) {
            EXPECT_EQ(history.size(), c.held) << c.held << " held";
            EXPECT_TRUE(input.empty()) << c.held << " held";
            EXPECT_EQ(tabStage->GetTensorFlowOutputs()[0], std::vector<float>(2, 0.0f)) << c.held << " held";
            continue;
        }
        std::vector<float> expected;
        for (std::size_t i = c.firstKept; i < c.held; ++i) {
            expected.push_back(static_cast<float>(i) + 0.5f);
        }
        // The caller's deque itself is trimmed, since Update takes it by reference.
        EXPECT_EQ(std::vector<float>(history.begin(), history.end()), expected) << c.held << " held";
        EXPECT_EQ(input, expected) << c.held << " held";
        EXPECT_EQ(tabStage->GetTensorFlowOutputs()[0], (std::vector<float>{3.0f, 4.0f})) << c.held << " held";
    }
}

} // namespace
