/*
 * Tests proportional control, which reads the model's proportional output, filters it, maps the
 * filtered value through a scale and bias clamped to 0..1, and hands the result to the pressure
 * callback and to the clicker. Expected values come from the reference filter in KalmanReference,
 * stepped beside the code under test. A scripted model whose output each test sets and a clicker
 * that records its input are plugged into the control, which the fixture builds lazily so a test
 * can adjust configuration and calibration first. Later tests drive the minimum and maximum
 * calibration modes, whose collected filtered values become a new scale and bias, and the last
 * test runs the full recognition pipeline.
 */
#include "KalmanReference.h"

#include "Computation/Algorithems/BasicAlgorithemWithoutQuaternion.h"
#include "Computation/Calibration.h"
#include "Computation/Clicker.h"
#include "Computation/DataRecorder.h"
#include "Computation/HandInterfaceRecognition.h"
#include "Computation/ProportionalControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

using namespace Tolva::Computation;
using namespace Tolva::Computation::Testing;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// A model stage whose proportional output is whatever the test sets.
class ScriptedAlgorithm : public Algorithm {
public:
    explicit ScriptedAlgorithm(std::shared_ptr<Logger> logger) : Algorithm(std::move(logger)) {}

    void Init() override {}
    std::string GetModelVersion() const override { return "ScriptedAlgorithm"; }
    // Counts reads and keeps the last suppressTwist flag, so tests can tell whether Compute
    // consulted the model and with which twist setting; both members are mutable because this
    // override is const.
    float GetTensorFlowProportionalOutput(bool suppressTwist) const override
    {
        ++asked;
        askedWithSuppression = suppressTwist;
        return value;
    }
    bool IsDataNeeded(DataType) const override { return false; }
    unsigned GetNumOfSncPackagesInWindow() const override { return 0; }
    // Both tensor accessors return the same empty buffer list.
    const std::vector<std::vector<float>>& GetTensorFlowInputs() const override { return m_buffers; }
    const std::vector<std::vector<float>>& GetTensorFlowOutputs() const override { return m_buffers; }

    float value = 0.0f;
    mutable int asked = 0;
    mutable bool askedWithSuppression = false;

private:
    std::vector<std::vector<float>> m_buffers;
};

// Records the pressure values it is fed; its button callback only decides
// whether proportional control counts it as a consumer.
class RecordingClicker : public Clicker {
public:
    using Clicker::Clicker;

    void UpdateButtons(uint8_t) override {}
    void UpdatePressure(float pressure) override { pressures.push_back(pressure); }
    void UpdateGesture(GestureType) override {}
    void UpdateNorm(ImuNormPackageData&) override {}
    void SetOnButtonChangedCallback(std::function<void(uint8_t)> callback) override
    {
        // Only stores the callback in the base member; nothing in this class calls it.
        m_onButtonChanged = std::move(callback);
    }

    std::vector<float> pressures;
};

// The pressure value for a filtered value under a scale and bias.
double Pressure(double filtered, double scale = 2.5f, double bias = -0.3f)
{
    // The defaults are float literals, so the double holds the float value of -0.3 rather than the
    // exact decimal, matching the float defaults other tests compare against.
    return Clamped(scale * filtered + bias);
}

class ProportionalControlTest : public ::testing::Test {
protected:
    ProportionalControlTest()
    {
        logger->SetSink([this](const std::string& text) { lines.push_back(text); });
    }

    // Built on first use, so a test can change the configuration before.
    ProportionalControl& Control()
    {
        // Tests that need a fresh filter reset control, and the next call builds a new one with
        // the same shared objects.
        if (!control) {
            control = std::make_unique<ProportionalControl>(logger, calibration, configuration, clicker);
        }
        return *control;
    }

    void ListenToPressure()
    {
        // Assigns the member directly, replacing any earlier listener on the same control.
        Control().m_onProportionalReady = [this](float value) { reported.push_back(value); };
    }

    // One window per raw model value.
    void Run(const std::vector<float>& raw)
    {
        for (float value : raw) {
            algorithm->value = value;
            Control().Compute(algorithm);
        }
    }

    // Expected pressure values: the oracle filter over the raw values, a value
    // that is not finite skipped and the last one repeated.
    static std::vector<double> Expected(const std::vector<float>& raw, double scale = 2.5f, double bias = -0.3f)
    {
        ReferenceFilter reference = ProportionalReference();
        std::vector<double> expected;
        // filtered starts at 0, so a non-finite first value yields Pressure(0): 2.5 × 0 − 0.3
        // clamps to 0.
        double filtered = 0.0;
        for (float value : raw) {
            if (std::isfinite(value)) {
                filtered = Clamped(reference.Step(value));
            }
            expected.push_back(Pressure(filtered, scale, bias));
        }
        return expected;
    }

    static void ExpectValues(const std::vector<float>& actual, const std::vector<double>& expected,
                             const char* what)
    {
        // ASSERT ends only this helper, before the loop could index past a shorter actual vector.
        ASSERT_EQ(actual.size(), expected.size()) << what;
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_NEAR(actual[i], expected[i], 1e-5) << what << ", window " << i;
        }
    }

    std::vector<std::string> Matching(const std::string& start) const
    {
        std::vector<std::string> found;
        std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
                     [&](const std::string& line) { return line.rfind(start, 0) == 0; });
        return found;
    }

    std::shared_ptr<Logger> logger = std::make_shared<Logger>("test", Logger::Debug);
    std::vector<std::string> lines;
    std::shared_ptr<Configuration> configuration = std::make_shared<Configuration>(logger);
    std::shared_ptr<Calibration> calibration = std::make_shared<Calibration>(logger);
    std::shared_ptr<RecordingClicker> clicker = std::make_shared<RecordingClicker>(logger);
    std::shared_ptr<ScriptedAlgorithm> algorithm = std::make_shared<ScriptedAlgorithm>(logger);
    std::unique_ptr<ProportionalControl> control;
    std::vector<float> reported;
};

TEST_F(ProportionalControlTest, EnabledRulesPerModel)
{
    // The control starts as AirMouse with no consumer, so Enabled is false until the clicker has a
    // button callback.
    EXPECT_FALSE(Control().Enabled());
    clicker->SetOnButtonChangedCallback([](uint8_t) {});
    EXPECT_TRUE(Control().Enabled()) << "AirMouse with a button callback";
    Control().SetModelType(ModelType::Embedded);
    EXPECT_FALSE(Control().Enabled()) << "Embedded needs the pressure callback itself";
    ListenToPressure();
    EXPECT_TRUE(Control().Enabled());
    Control().SetModelType(ModelType::PressureEvaluation);
    EXPECT_FALSE(Control().Enabled());
}

TEST_F(ProportionalControlTest, ComputeRunsOnlyForAModelAndConsumerThatWantIt)
{
    struct Case {
        ModelType model;
        bool pressureCallback;
        bool buttonCallback;
        bool computes;
    };
    // Embedded counts only the pressure callback, PressureEvaluation never computes even with both
    // callbacks, and AirMouse with neither skips.
    const Case cases[] = {
        {ModelType::AirMouse, false, true, true},
        {ModelType::AirMouse, true, false, true},
        {ModelType::BasicWithoutQuaternion, false, true, true},
        {ModelType::WeightEvaluation, true, false, true},
        {ModelType::Embedded, false, true, false},
        {ModelType::Embedded, true, false, true},
        {ModelType::PressureEvaluation, true, true, false},
        {ModelType::AirMouse, false, false, false},
    };
    for (const Case& c : cases) {
        // A new clicker, model and control per case, so counts start at zero; calibration and
        // configuration are shared but left unchanged.
        auto caseClicker = std::make_shared<RecordingClicker>(logger);
        auto caseAlgorithm = std::make_shared<ScriptedAlgorithm>(logger);
        ProportionalControl caseControl(logger, calibration, configuration, caseClicker);
        caseControl.SetModelType(c.model);
        std::vector<float> values;
        if (c.pressureCallback) {
            caseControl.m_onProportionalReady = [&](float value) { values.push_back(value); };
        }
        if (c.buttonCallback) {
            caseClicker->SetOnButtonChangedCallback([](uint8_t) {});
        }
        caseAlgorithm->value = 0.5f;
        caseControl.Compute(caseAlgorithm);
        const std::string name = "model " + std::to_string(static_cast<int>(c.model)) + " pressure callback " +
                                 std::to_string(c.pressureCallback) + " button callback " +
                                 std::to_string(c.buttonCallback);
        EXPECT_EQ(caseAlgorithm->asked, c.computes ? 1 : 0) << name << ": the model output is read only to compute";
        EXPECT_EQ(caseClicker->pressures.size(), c.computes ? 1u : 0u)
            << name << ": the clicker gets the value whether or not it has a callback";
        EXPECT_EQ(values.size(), c.computes && c.pressureCallback ? 1u : 0u) << name;
    }
}

TEST_F(ProportionalControlTest, APressureEvaluationWindowLeavesTheFilterUntouched)
{
    ListenToPressure();
    Control().SetModelType(ModelType::PressureEvaluation);
    // The two 0.9 windows under PressureEvaluation must not step the filter: back under AirMouse,
    // 0.5 gives exactly what a new reference filter gives for its first value.
    Run({0.9f, 0.9f});
    Control().SetModelType(ModelType::AirMouse);
    Run({0.5f});
    ExpectValues(reported, Expected({0.5f}), "the first value a fresh filter gives");
}

TEST_F(ProportionalControlTest, ValuesAreFilteredScaledByTheDefaultsAndClamped)
{
    ListenToPressure();
    // Rising through the linear range, held above it, then dropping to zero.
    std::vector<float> raw = {0.1f, 0.2f, 0.3f, 0.35f, 0.4f, 0.45f};
    raw.insert(raw.end(), 30, 0.9f);
    raw.insert(raw.end(), 40, 0.0f);
    Run(raw);
    const std::vector<double> expected = Expected(raw);
    ExpectValues(reported, expected, "pressure callback");
    ExpectValues(clicker->pressures, expected, "clicker");
    // Thirty windows at 0.9 bring filtered near 0.9, where 2.5 × 0.9 − 0.3 = 1.95, so the clamp
    // holds the result at 1.
    EXPECT_EQ(*std::max_element(reported.begin(), reported.end()), 1.0f) << "held high: clamped to 1";
    // Forty zero windows bring filtered below 0.12, where 2.5 × filtered − 0.3 turns negative and
    // clamps to 0.
    EXPECT_EQ(reported.back(), 0.0f) << "dropped: clamped to 0";
    EXPECT_GT(std::count_if(reported.begin(), reported.end(), [](float v) { return v > 0.0f && v < 1.0f; }), 2)
        << "some values pass through the linear range";
    // The calibration mode starts Off.
    EXPECT_TRUE(Control().m_minValues.Empty() && Control().m_maxValues.Empty()) << "mode Off collects nothing";
}

TEST_F(ProportionalControlTest, FilteredZeroAndOneMapToZeroAndOne)
{
    // 2.5 x 0 - 0.3 and 2.5 x 1 - 0.3 are clamped.
    ListenToPressure();
    Run({0.0f, 5.0f});
    EXPECT_EQ(reported, (std::vector<float>{0.0f, 1.0f}));
}

TEST_F(ProportionalControlTest, TheStoredScaleAndBiasApplyWhilePressureCalibrationIsEnabled)
{
    // The stored pair is set once. Each pass rebuilds the control so both passes start from a
    // fresh filter, and only the enabled flag decides whether 2 and −0.5 replace 2.5 and −0.3.
    calibration->SetPressureCalibration(2.0f, -0.5f);
    const std::vector<float> raw(12, 0.6f);
    for (bool enabled : {false, true}) {
        control.reset();
        reported.clear();
        ListenToPressure();
        calibration->m_isPressureCalibrationEnabled = enabled;
        Run(raw);
        if (enabled) {
            ExpectValues(reported, Expected(raw, 2.0f, -0.5f), "enabled: scale 2, bias -0.5");
        } else {
            ExpectValues(reported, Expected(raw), "not enabled: the default scale and bias");
        }
    }
}

TEST_F(ProportionalControlTest, TheConfigurationGivesMeasurementNoiseAndTwistSuppression)
{
    // The same noise goes into the reference below, so the single expected value only matches if
    // the control's filter uses it too.
    configuration->kalmanMeasurementNoise = 3.6f;
    configuration->proportionalTwistSuppression = false;
    ListenToPressure();
    Run({0.4f});
    ReferenceFilter reference = ProportionalReference(3.6f);
    ExpectValues(reported, {Pressure(Clamped(reference.Step(0.4)))}, "measurement noise 3.6");
    // With the setting false, Compute reads the model without twist suppression.
    EXPECT_FALSE(algorithm->askedWithSuppression);
}

TEST_F(ProportionalControlTest, TwistSuppressionIsAskedForByDefault)
{
    ListenToPressure();
    Run({0.4f});
    EXPECT_TRUE(algorithm->askedWithSuppression);
}

TEST_F(ProportionalControlTest, AModelValueThatIsNotFiniteIsSkippedAndTheLastValueReportedAgain)
{
    // Each non-finite kind runs on a rebuilt control in Minimum mode, so collection is on while
    // the bad window passes.
    for (float bad : {kNaN, kInfinity, -kInfinity}) {
        control.reset();
        reported.clear();
        ListenToPressure();
        Control().SetCalibrationMode(ProportionalControl::Minimum);
        const std::vector<float> raw = {0.3f, 0.4f, bad, 0.4f, 0.4f};
        Run(raw);
        ExpectValues(reported, Expected(raw), "with a bad value in the middle");
        // The repeat is exact, not just within tolerance.
        EXPECT_EQ(reported[2], reported[1]) << bad;
        // Five windows, four of them finite.
        EXPECT_EQ(Control().m_minValues.Size(), 4u) << bad << ": the skipped window collects nothing";
    }
}

TEST_F(ProportionalControlTest, AScaleOrBiasThatIsNotFiniteGivesZero)
{
    struct Case {
        float scale;
        float bias;
    };
    // Each case writes the calibration fields directly and enables them. The control is not
    // rebuilt between cases, so its filter keeps running, yet every case must report exactly 0.
    const Case cases[] = {{kNaN, 0.0f}, {kInfinity, 0.0f}, {1.0f, kNaN}, {1.0f, kInfinity}, {-kInfinity, 0.0f}};
    for (const Case& c : cases) {
        reported.clear();
        calibration->m_pressureScale = c.scale;
        calibration->m_pressureBias = c.bias;
        calibration->m_isPressureCalibrationEnabled = true;
        ListenToPressure();
        Run({0.5f});
        EXPECT_EQ(reported, std::vector<float>{0.0f}) << "scale " << c.scale << ", bias " << c.bias;
    }
}

TEST_F(ProportionalControlTest, EveryValueIsLoggedAtDebug)
{
    ListenToPressure();
    Run({0.0f, 5.0f});
    // Values are printed with no decimals, so the clamped ends appear as 0 and 1.
    EXPECT_EQ(Matching("Proportional end:"), (std::vector<std::string>{"Proportional end:0", "Proportional end:1"}));
}

TEST_F(ProportionalControlTest, SizedQueuesKeepTheLargestOrSmallestThirty)
{
    // Thirty-one pushes overflow the capacity of 30 by one: the maximum queue drops 1 and keeps
    // 2..31 (average 16.5), and the minimum queue drops 31 and keeps 1..30 (average 15.5).
    for (int value = 1; value <= 31; ++value) {
        Control().m_maxValues.Push(static_cast<float>(value));
        Control().m_minValues.Push(static_cast<float>(value));
    }
    EXPECT_EQ(Control().m_maxValues.Size(), 30u);
    EXPECT_EQ(Control().m_minValues.Size(), 30u);
    EXPECT_FLOAT_EQ(Control().m_maxValues.GetAverage(), 16.5f);
    EXPECT_FLOAT_EQ(Control().m_minValues.GetAverage(), 15.5f);
}

TEST_F(ProportionalControlTest, CalibrationModesRestoreDefaultsClearAndComputeScaleAndBias)
{
    // Entering Minimum from Off with nothing collected restores the default scale and bias and
    // empties the minimum side, each step with its own log line.
    Control().SetCalibrationMode(ProportionalControl::Minimum);
    EXPECT_EQ(lines, (std::vector<std::string>{"Proportional calibration set to defalt",
                                               "Proportional calibration clear min"}));

    Control().m_minValues.Push(0.2f);
    Control().SetCalibrationMode(ProportionalControl::Off);
    EXPECT_EQ(calibration->m_pressureScale, 2.5f) << "one collection empty: nothing computed";

    Control().SetCalibrationMode(ProportionalControl::Maximum);
    Control().m_maxValues.Push(0.8f);
    Control().SetCalibrationMode(ProportionalControl::Minimum);
    EXPECT_EQ(Control().m_maxValues.Size(), 1u) << "switching between the modes keeps what was collected";
    Control().SetCalibrationMode(ProportionalControl::Off);
    // scale = 1.2 / (0.8 - 0.2), bias = (1.1 * 0.2 + 0.1 * 0.8) / (0.2 - 0.8)
    EXPECT_FLOAT_EQ(calibration->m_pressureScale, 2.0f);
    // The pair sends the low average to −0.1 and the high to 1.1: 2 × 0.2 − 0.5 = −0.1 and 2 × 0.8
    // − 0.5 = 1.1.
    EXPECT_FLOAT_EQ(calibration->m_pressureBias, -0.5f);
    EXPECT_EQ(Control().GetCalibrationMode(), ProportionalControl::Off);

    // A second calibration: entering a mode from Off empties that side only, so
    // the new maximum 0.9 meets the kept minimum 0.2, then a new minimum 0.3
    // meets the kept maximum 0.9.
    const auto expectCalibration = [&](double low, double high, const char* what) {
        EXPECT_NEAR(calibration->m_pressureScale, 1.2 / (high - low), 1e-5) << what;
        EXPECT_NEAR(calibration->m_pressureBias, (1.1 * low + 0.1 * high) / (low - high), 1e-5) << what;
    };
    Control().SetCalibrationMode(ProportionalControl::Maximum);
    EXPECT_EQ(Control().m_maxValues.Size(), 0u) << "the earlier maximum is gone";
    EXPECT_EQ(Control().m_minValues.Size(), 1u);
    Control().m_maxValues.Push(0.9f);
    Control().SetCalibrationMode(ProportionalControl::Off);
    // 1.2 / 0.7 ≈ 1.714 and (0.22 + 0.09) / −0.7 ≈ −0.443.
    expectCalibration(0.2, 0.9, "a new maximum");
    Control().SetCalibrationMode(ProportionalControl::Minimum);
    EXPECT_EQ(Control().m_minValues.Size(), 0u) << "the earlier minimum is gone";
    Control().m_minValues.Push(0.3f);
    Control().SetCalibrationMode(ProportionalControl::Off);
    // 1.2 / 0.6 = 2 and (0.33 + 0.09) / −0.6 = −0.7.
    expectCalibration(0.3, 0.9, "a new minimum");

    // Off again with both sides filled computes again from the same values.
    calibration->SetPressureCalibration(4.0f, 1.0f);
    Control().SetCalibrationMode(ProportionalControl::Off);
    // The 4 and 1 written just before are overwritten, so Off recomputes from the kept values
    // rather than leaving the store alone.
    expectCalibration(0.3, 0.9, "off again");
}

TEST_F(ProportionalControlTest, EnteringAModeWithNothingCollectedRestoresTheDefaults)
{
    calibration->SetPressureCalibration(4.0f, 1.0f);
    // With both sides empty, entering Maximum from Off replaces the stored 4 and 1 with the
    // defaults before clearing the maximum side.
    Control().SetCalibrationMode(ProportionalControl::Maximum);
    EXPECT_EQ(calibration->m_pressureScale, 2.5f);
    EXPECT_EQ(calibration->m_pressureBias, -0.3f);
    EXPECT_EQ(Matching("Proportional calibration"), (std::vector<std::string>{"Proportional calibration set to defalt",
                                                                              "Proportional calibration clear max"}));

    // Still nothing collected: the other side restores them again, and empties
    // nothing since it is not entered from Off.
    calibration->SetPressureCalibration(4.0f, 1.0f);
    Control().SetCalibrationMode(ProportionalControl::Minimum);
    EXPECT_EQ(calibration->m_pressureScale, 2.5f);
    EXPECT_EQ(calibration->m_pressureBias, -0.3f);
    EXPECT_EQ(Matching("Proportional calibration"),
              (std::vector<std::string>{"Proportional calibration set to defalt", "Proportional calibration clear max",
                                        "Proportional calibration set to defalt"}));
}

TEST_F(ProportionalControlTest, AveragesThatGiveNoFiniteScaleOrBiasLeaveTheStoreAndEndTheMode)
{
    struct Case {
        float low;
        float high;
    };
    // Equal averages give scale 1.2 / 0 and bias 0.6 / 0, both infinite; an infinite high gives
    // scale 0 but bias inf / −inf, which is NaN; a NaN low makes both NaN.
    const Case cases[] = {{0.5f, 0.5f}, {0.2f, kInfinity}, {kNaN, 0.8f}};
    for (const Case& c : cases) {
        control.reset();
        lines.clear();
        int finished = 0;
        calibration->m_onCalibrationFinishedCallBack = [&](const std::string&) { ++finished; };
        Control().SetCalibrationMode(ProportionalControl::Minimum);
        // Zeroed after entering Minimum, so only a report from the switch to Off would count.
        finished = 0;
        Control().m_minValues.Push(c.low);
        Control().m_maxValues.Push(c.high);
        Control().SetCalibrationMode(ProportionalControl::Off);
        // These defaults come from entering Minimum with nothing collected, and the rejected
        // switch to Off leaves them in place.
        EXPECT_EQ(calibration->m_pressureScale, 2.5f) << "low " << c.low << ", high " << c.high;
        EXPECT_EQ(calibration->m_pressureBias, -0.3f) << "low " << c.low << ", high " << c.high;
        EXPECT_EQ(finished, 0) << "no calibration change is reported";
        EXPECT_EQ(Matching("Proportional calibration not updated").size(), 1u) << "low " << c.low;
        EXPECT_TRUE(Matching("Proportional calibration update").empty()) << "low " << c.low;
        EXPECT_EQ(Control().GetCalibrationMode(), ProportionalControl::Off);
    }
}

TEST_F(ProportionalControlTest, CalibratingThroughWindowsMapsTheCollectedRangeToMinusOneTenthAndElevenTenths)
{
    // The user relaxes for 40 windows, then presses for 40; the filtered values
    // seen meanwhile are collected, the 30 smallest and the 30 largest.
    ListenToPressure();
    std::vector<float> relaxed(40, 0.15f);
    std::vector<float> pressed(40, 0.75f);
    Control().SetCalibrationMode(ProportionalControl::Minimum);
    Run(relaxed);
    Control().SetCalibrationMode(ProportionalControl::Maximum);
    Run(pressed);
    Control().SetCalibrationMode(ProportionalControl::Off);

    // One reference filter runs through both phases, as the control's own filter does, so the
    // pressed values start where the relaxed ones left off.
    ReferenceFilter reference = ProportionalReference();
    std::vector<double> low;
    std::vector<double> high;
    for (float value : relaxed) {
        low.push_back(Clamped(reference.Step(value)));
    }
    for (float value : pressed) {
        high.push_back(Clamped(reference.Step(value)));
    }
    std::sort(low.begin(), low.end());
    // Sorting through reverse iterators orders high descending, so its first 30 are the largest.
    std::sort(high.rbegin(), high.rend());
    // The 30 smallest of the 40 relaxed values and the 30 largest of the 40 pressed values are
    // what the sized queues keep.
    const double lowAverage = std::accumulate(low.begin(), low.begin() + 30, 0.0) / 30;
    const double highAverage = std::accumulate(high.begin(), high.begin() + 30, 0.0) / 30;
    const double scale = 1.2 / (highAverage - lowAverage);
    const double bias = (1.1 * lowAverage + 0.1 * highAverage) / (lowAverage - highAverage);
    // The tolerance is relative, since scale and bias grow as the two averages approach each
    // other.
    EXPECT_NEAR(calibration->m_pressureScale, scale, 1e-4 * scale);
    EXPECT_NEAR(calibration->m_pressureBias, bias, 1e-4 * std::abs(bias));
    EXPECT_NEAR(scale * lowAverage + bias, -0.1, 1e-9) << "the oracle itself";
    EXPECT_EQ(Matching("Proportional calibration update new calibration scale").size(), 1u);
}

// Writes chosen values into the model's Proportional (7) and Twist (8) outputs
// after each window, where an evaluated model would have left its results.
class ModelOutputSeam : public BasicAlgorithemWithoutQuaternion {
public:
    using BasicAlgorithemWithoutQuaternion::BasicAlgorithemWithoutQuaternion;
    using BasicAlgorithemWithoutQuaternion::Update;

    void Update(const std::vector<SncPackageData>& snc, const std::vector<ImuNormPackageData>& norm) override
    {
        // The base runs first, so the written values replace whatever its own evaluation left in
        // outputs 7 and 8.
        BasicAlgorithemWithoutQuaternion::Update(snc, norm);
        m_outputs[7] = {proportional};
        m_outputs[8] = {twist};
    }

    float proportional = 0.0f;
    float twist = 0.0f;
};

std::string WritableFolder()
{
    // The immediately invoked lambda runs once per process; the returned folder path ends with a
    // slash.
    static const std::string folder = [] {
        const auto path = std::filesystem::temp_directory_path() / "tolva_proportional_control_tests";
        std::filesystem::create_directories(path);
        return path.string() + "/";
    }();
    return folder;
}

TEST(ProportionalControlInThePipeline, EachWindowReportsThePressureAndDrivesTheButton)
{
    auto logger = std::make_shared<Logger>("test", Logger::Error);
    // Error level and a sink that discards everything keep the pipeline's logging out of the test
    // output.
    logger->SetSink([](const std::string&) {});
    auto configuration = std::make_shared<Configuration>(logger);
    HandInterfaceRecognition pipeline(WritableFolder(), WritableFolder(), logger, configuration,
                                      std::make_shared<Calibration>(logger), std::make_shared<DataRecorder>(logger));
    auto seam = std::make_shared<ModelOutputSeam>(WritableFolder(), logger);
    // The seam is initialized before it replaces the AirMouse model, and SetModel then selects it.
    seam->Init();
    pipeline.m_algorithms[ModelType::AirMouse] = seam;
    pipeline.SetModel(ModelType::AirMouse);
    std::vector<float> pressures;
    std::vector<int> buttons;
    pipeline.SetOnProportionalReadyCallBack([&](float value) { pressures.push_back(value); });
    pipeline.SetOnAirMouseButtonChangedCallback([&](uint8_t state) { buttons.push_back(state); });

    // A press of 0.8 with a little twist (0.8 x (1 - 0.25) = 0.6), then a release.
    struct Window {
        float proportional;
        float twist;
    };
    std::vector<Window> windows(15, Window{0.8f, 0.25f});
    windows.insert(windows.end(), 25, Window{0.0f, 0.0f});
    ReferenceFilter reference = ProportionalReference();
    std::vector<double> expected;
    std::vector<int> expectedButtons;
    bool pressed = false;
    for (const Window& window : windows) {
        seam->proportional = window.proportional;
        seam->twist = window.twist;
        SncPackageData snc;
        for (auto& channel : snc.channels) {
            // Each window carries 16 packages with 18 zeros per channel, plus 8 norm packages of 8
            // zeros.
            channel.assign(18, 0.0f);
        }
        ImuNormPackageData norm;
        norm.values.assign(8, 0.0f);
        pipeline.Update(1, std::vector<SncPackageData>(16, snc), std::vector<ImuNormPackageData>(8, norm));

        const double value =
            Pressure(Clamped(reference.Step(static_cast<double>(window.proportional) * (1.0 - window.twist))));
        expected.push_back(value);
        // The AirMouse clicker presses above 0.6 and releases below 0.1.
        if (!pressed && value > 0.6) {
            expectedButtons.push_back(1);
            pressed = true;
        } else if (pressed && value < 0.1) {
            expectedButtons.push_back(0);
            pressed = false;
        }
    }
    ASSERT_EQ(pressures.size(), windows.size());
    for (size_t i = 0; i < windows.size(); ++i) {
        EXPECT_NEAR(pressures[i], expected[i], 1e-5) << "window " << i;
    }
    // Confirms that the expected sequence holds exactly one press and one release, so the button
    // comparison below checks a real click.
    EXPECT_EQ(expectedButtons, (std::vector<int>{1, 0})) << "the windows make one click";
    EXPECT_EQ(buttons, expectedButtons);
}

} // namespace
