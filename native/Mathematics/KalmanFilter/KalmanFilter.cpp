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
    // Each product goes into a buffer of its own (noalias), so every right-hand
    // side is complete before it is stored and a step allocates nothing once
    // the buffers have their sizes.
    const Eigen::MatrixXf& A = m_transition;
    const Eigen::MatrixXf& C = m_observation;
    m_nextEstimate.noalias() = A * m_estimate;
    m_product.noalias() = A * m_covariance;
    m_covariance.noalias() = m_product * A.transpose();
    m_covariance += m_processNoise;
    m_covarianceObserved.noalias() = m_covariance * C.transpose();
    m_innovationCovariance.noalias() = C * m_covarianceObserved;
    m_innovationCovariance += m_measurementNoise;
    m_gain.noalias() = m_covarianceObserved * InverseOf(m_innovationCovariance);
    m_innovation = y;
    m_innovation.noalias() -= C * m_nextEstimate;
    m_nextEstimate.noalias() += m_gain * m_innovation;
    m_product = m_identity;
    m_product.noalias() -= m_gain * C;
    m_covarianceNext.noalias() = m_product * m_covariance;
    m_covariance.swap(m_covarianceNext);
    m_estimate = m_nextEstimate;
    m_time += m_timeStep;
}

const Eigen::MatrixXf& KalmanFilter::InverseOf(const Eigen::MatrixXf& matrix)
{
    // With one measured value the matrix is 1x1 and its inverse the reciprocal,
    // which is what the LU inverse gives too, without allocating.
    if (matrix.rows() == 1 && matrix.cols() == 1) {
        m_inverse.resize(1, 1);
        m_inverse(0, 0) = 1.0f / matrix(0, 0);
    } else {
        m_inverse = matrix.inverse();
    }
    return m_inverse;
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
