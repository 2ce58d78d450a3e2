/*
 * Tests KalmanFilter with the constants proportional control uses, checking each Predict output
 * against ReferenceFilter from KalmanReference.h, passed through Clamped, to within 1e-5. Predict
 * takes a measurement and writes a clamped estimate to its out parameter. The tests also read
 * state() and time() to check that init resets or seeds them, that a non-finite measurement
 * changes nothing, and that update can install a new time step and transition that later plain
 * updates keep.
 */
#include "Mathematics/KalmanFilter/KalmanFilter.h"

#include <gtest/gtest.h>

#include "KalmanReference.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using Tolva::Computation::Testing::Clamped;
using Tolva::Computation::Testing::ProportionalReference;
using Tolva::Computation::Testing::ReferenceFilter;

// The constants proportional control builds its filter with.
KalmanFilter ProportionalFilter(float measurementNoise = 1.8f)
{
    // measurementNoise is the last argument; as the update test's numbers show, it enters as R =
    // measurementNoise / 16, so 1.8 gives 0.1125.
    return KalmanFilter(0.005f, 0.001f, 0.0001f, 1.0f, 0.5f, 0.25f, measurementNoise);
}

TEST(KalmanFilter, ConstantHalfRisesOvershootsSlightlyAndSettles)
{
    KalmanFilter filter = ProportionalFilter();
    ReferenceFilter reference = ProportionalReference();
    std::vector<float> outs;
    // ASSERT stops at the first window that diverges, since every later window would only repeat
    // the error.
    for (int step = 0; step < 1000; ++step) {
        // -1 lies outside the 0 to 1 range the outputs are clamped to, so an out left unwritten
        // would show.
        float out = -1.0f;
        filter.Predict(0.5f, out);
        ASSERT_NEAR(out, Clamped(reference.Step(0.5)), 1e-5) << "window " << step;
        outs.push_back(out);
    }
    EXPECT_NEAR(outs.front(), 0.450116, 1e-5);
    const float peak = *std::max_element(outs.begin(), outs.end());
    EXPECT_GT(peak, 0.5f);
    EXPECT_LT(peak, 0.51f);
    EXPECT_NEAR(outs.back(), 0.5f, 1e-4) << "settled at the measured value";
}

TEST(KalmanFilter, MeasurementNoiseIsUsedAsOneSixteenth)
{
    // Doubling the noise to 3.6 must still match a reference built with the same 3.6, which
    // divides it by 16.
    KalmanFilter filter = ProportionalFilter(3.6f);
    ReferenceFilter reference = ProportionalReference(3.6f);
    for (float z : {0.2f, 0.9f, 0.4f, 0.4f, 0.7f}) {
        float out = 0.0f;
        filter.Predict(z, out);
        EXPECT_NEAR(out, Clamped(reference.Step(z)), 1e-5) << "z = " << z;
    }
}

TEST(KalmanFilter, ConstantMeasurementsGiveClampedOutputsFromTheFirstCall)
{
    // The estimate itself is not clamped: after 20 windows it is near z.
    struct Case {
        float z;
        float out;
        float estimateLow;
        float estimateHigh;
    };
    // Out is clamped from the first window: z = 2 gives 1 and z = -1 gives 0, while state()(0)
    // moves toward z itself.
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f, 0.0f},
        {2.0f, 1.0f, 1.5f, 2.5f},
        {-1.0f, 0.0f, -1.5f, -0.5f},
    };
    for (const Case& c : cases) {
        KalmanFilter filter = ProportionalFilter();
        for (int step = 0; step < 20; ++step) {
            float out = -1.0f;
            filter.Predict(c.z, out);
            ASSERT_EQ(out, c.out) << "z = " << c.z << ", window " << step;
        }
        EXPECT_GE(filter.state()(0), c.estimateLow) << "z = " << c.z;
        EXPECT_LE(filter.state()(0), c.estimateHigh) << "z = " << c.z;
    }
}

TEST(KalmanFilter, AMeasurementThatIsNotFiniteLeavesTheFilterAsItWas)
{
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    // Each bad value follows one good window, so there is a previous output for Predict to repeat.
    for (float z : bad) {
        KalmanFilter filter = ProportionalFilter();
        ReferenceFilter reference = ProportionalReference();
        float out = 0.0f;
        filter.Predict(0.5f, out);
        reference.Step(0.5);
        const float before = out;
        const float time = filter.time();
        filter.Predict(z, out);
        EXPECT_EQ(out, before) << "z = " << z << ": the last value answers again";
        // time() not advancing shows the whole step was skipped, not just its output.
        EXPECT_EQ(filter.time(), time);
        // Later windows still match a reference that never saw the bad value, so no state changed.
        for (int step = 0; step < 5; ++step) {
            filter.Predict(0.5f, out);
            EXPECT_NEAR(out, Clamped(reference.Step(0.5)), 1e-5) << "z = " << z << ", later window " << step;
        }
    }
}

TEST(KalmanFilter, InitStartsAgainFromZero)
{
    KalmanFilter filter = ProportionalFilter();
    float out = 0.0f;
    filter.Predict(0.8f, out);
    filter.init();
    EXPECT_TRUE(filter.state().isZero(0.0f));
    EXPECT_EQ(filter.time(), 0.0f);
    ReferenceFilter reference = ProportionalReference();
    filter.Predict(0.8f, out);
    EXPECT_NEAR(out, reference.Step(0.8), 1e-5) << "init() restores the initial covariance too";
}

TEST(KalmanFilter, InitWithAStateStartsFromIt)
{
    KalmanFilter filter = ProportionalFilter();
    Eigen::VectorXf start(3);
    start << 0.25f, 0.0f, 0.0f;
    // init(time, state) sets time to 2.0 and the state to 0.25 with zero in its other two entries.
    filter.init(2.0f, start);
    EXPECT_EQ(filter.time(), 2.0f);
    float out = 0.0f;
    filter.Predict(0.25f, out);
    EXPECT_NEAR(out, 0.25f, 1e-6) << "a measurement equal to a resting estimate moves nothing";
    // One Predict advances time by 0.01, from 2.0 to 2.01.
    EXPECT_FLOAT_EQ(filter.time(), 2.01f);
}

TEST(KalmanFilter, UpdateWithAnotherStepAndTransitionUsesThemFromThenOn)
{
    // A zero transition forgets the state: every step predicts 0 with covariance
    // Q, so the estimate is Q's first column / (q0 + R) times the measurement,
    // and stays that on the next plain update only if the transition was kept.
    KalmanFilter filter = ProportionalFilter();
    Eigen::VectorXf y(1);
    y << 2.0f;
    // s = q0 + R = 0.005 + 0.1125 = 0.1175, so the first entry is 2 * 0.005 / 0.1175, about
    // 0.0851.
    const double s = 0.005 + 1.8 / 16;
    const double expected[3] = {2.0 * 0.005 / s, 2.0 * 0.001 / s, 2.0 * 0.0001 / s};
    // update(y, dt, F) sets the time step to 0.5 and the transition to zero, so time becomes 0.5
    // at once.
    filter.update(y, 0.5f, Eigen::MatrixXf::Zero(3, 3));
    EXPECT_FLOAT_EQ(filter.time(), 0.5f);
    for (int repeat = 0; repeat < 2; ++repeat) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(filter.state()(i), expected[i], 1e-6) << "state " << i << " after update " << repeat + 1;
        }
        // A plain update reuses dt and the zero transition, giving the same state and adding 0.5
        // to time each call: 0.5, 1.0, 1.5.
        filter.update(y);
    }
    EXPECT_FLOAT_EQ(filter.time(), 1.5f) << "the new time step stays";
}

} // namespace
