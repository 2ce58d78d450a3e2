#pragma once

// A small linear Kalman filter in single precision: a constant-acceleration model
// of one value (value, rate, acceleration) observed directly. Proportional control
// smooths the model's raw pressure output with it.

#include <Eigen/Dense>

class KalmanFilter {
public:
    // q0..q2: process noise, p0..p2: initial covariance, each laid out as a
    // symmetric band; r: measurement noise, used as one sixteenth of its value.
    KalmanFilter(float q0, float q1, float q2, float p0, float p1, float p2, float r);

    void init(float t0, const Eigen::VectorXf& x0);
    void init();

    // One predict-and-correct step with measurement y; ignored before initialisation.
    void update(const Eigen::VectorXf& y);
    // The same after replacing the time step and the transition matrix.
    void update(const Eigen::VectorXf& y, float dt, Eigen::MatrixXf A);

    // One step with the single value z; out is the estimated value clamped to 0..1
    // (a value that is not a number gives 0). A z that is not finite leaves the
    // filter as it is.
    void Predict(float z, float& out);

    const Eigen::VectorXf& state() const { return m_estimate; }
    float time() const { return m_time; }

private:
    int m_measurementCount;
    int m_stateCount;
    // Kept as given; the scaled value lives in m_measurementNoise.
    [[maybe_unused]] float m_noiseParameter;
    Eigen::MatrixXf m_transition;
    Eigen::MatrixXf m_observation;
    Eigen::MatrixXf m_processNoise;
    Eigen::MatrixXf m_measurementNoise;
    Eigen::MatrixXf m_covariance;
    Eigen::MatrixXf m_gain;
    Eigen::MatrixXf m_initialCovariance;
    float m_startTime = 0.0f;
    float m_time = 0.0f;
    float m_timeStep;
    bool m_initialized = false;
    Eigen::MatrixXf m_identity;
    Eigen::VectorXf m_estimate;
    Eigen::VectorXf m_nextEstimate;
    const Eigen::MatrixXf& InverseOf(const Eigen::MatrixXf& matrix);

    // Working buffers of one step, kept so a step allocates nothing.
    Eigen::VectorXf m_measurement;
    Eigen::VectorXf m_innovation;
    Eigen::MatrixXf m_product;
    Eigen::MatrixXf m_covarianceNext;
    Eigen::MatrixXf m_covarianceObserved;
    Eigen::MatrixXf m_innovationCovariance;
    Eigen::MatrixXf m_inverse;
};
