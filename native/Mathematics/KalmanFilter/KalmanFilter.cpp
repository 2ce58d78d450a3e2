#include "KalmanFilter.h"

#include <cmath>

KalmanFilter::KalmanFilter(float q0, float q1, float q2, float p0, float p1, float p2, float r)
    : m_measurementCount(1),
      m_stateCount(3),
      m_noiseParameter(r),
      m_timeStep(0.01f),
      m_identity(Eigen::MatrixXf::Identity(m_stateCount, m_stateCount)),
      m_estimate(m_stateCount),
      m_nextEstimate(m_stateCount),
      m_measurement(m_measurementCount)
{
    const float dt = m_timeStep;
    m_transition.resize(m_stateCount, m_stateCount);
    m_transition << 1.0f, dt, dt * dt * 0.5f,
                    0.0f, 1.0f, dt,
                    0.0f, 0.0f, 1.0f;
    m_observation.resize(m_measurementCount, m_stateCount);
    m_observation << 1.0f, 0.0f, 0.0f;
    m_processNoise.resize(m_stateCount, m_stateCount);
    m_processNoise << q0, q1, q2,
                      q1, q0, q1,
                      q2, q1, q0;
    m_measurementNoise.resize(m_measurementCount, m_measurementCount);
    m_measurementNoise << r * 0.0625f;
    m_initialCovariance.resize(m_stateCount, m_stateCount);
    m_initialCovariance << p0, p1, p2,
                           p1, p0, p1,
                           p2, p1, p0;
    init(0.0f, Eigen::VectorXf::Zero(m_stateCount));
}

void KalmanFilter::init(float t0, const Eigen::VectorXf& x0)
{
    m_estimate = x0;
    m_covariance = m_initialCovariance;
    m_startTime = t0;
    m_time = t0;
    m_initialized = true;
}

void KalmanFilter::init()
{
    init(0.0f, Eigen::VectorXf::Zero(m_stateCount));
}

void KalmanFilter::update(const Eigen::VectorXf& y)
{
    if (!m_initialized) {
        return;
    }
    const Eigen::MatrixXf& A = m_transition;
    const Eigen::MatrixXf& C = m_observation;
    m_nextEstimate = A * m_estimate;
    m_covariance = (A * m_covariance * A.transpose() + m_processNoise).eval();
    m_gain = (m_covariance * C.transpose() * (C * m_covariance * C.transpose() + m_measurementNoise).inverse()).eval();
    m_nextEstimate = (m_nextEstimate + m_gain * (y - C * m_nextEstimate)).eval();
    m_covariance = ((m_identity - m_gain * C) * m_covariance).eval();
    m_estimate = m_nextEstimate;
    m_time += m_timeStep;
}

void KalmanFilter::update(const Eigen::VectorXf& y, float dt, Eigen::MatrixXf A)
{
    m_timeStep = dt;
    m_transition = std::move(A);
    update(y);
}

void KalmanFilter::Predict(float z, float& out)
{
    // A measurement that is not finite would make the estimate NaN for good; it
    // is skipped and the kept estimate answers again.
    if (std::isfinite(z)) {
        m_measurement(0) = z;
        update(m_measurement);
    }
    const float value = m_estimate(0);
    if (!(value > 0.0f)) {
        out = 0.0f;
    } else if (value >= 1.0f) {
        out = 1.0f;
    } else {
        out = value;
    }
}
