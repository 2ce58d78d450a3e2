/*
 * A constant-acceleration Kalman filter in double precision that tests use to check the pressure
 * filter. Each Step predicts the state with A, propagates P as A P Aᵀ + Q, and then corrects the
 * state with one measured value. ProportionalReference fixes the noise and time-step settings, and
 * Clamped limits a result to 0..1.
 */
#pragma once

// An independent oracle for the pressure filter in tests: the constant-acceleration
// Kalman filter in double precision, written out by hand for one measured value
// (the gain is a column divided by a scalar, no matrix inverse).

#include <algorithm>

namespace Tolva::Computation::Testing {

class ReferenceFilter {
public:
    ReferenceFilter(double q0, double q1, double q2, double p0, double p1, double p2, double r, double dt)
        : m_r(r / 16.0)
    {
        const double a[3][3] = {{1, dt, dt * dt / 2}, {0, 1, dt}, {0, 0, 1}};
        // Q and P are symmetric: the first argument fills the diagonal, the second the entries
        // next to it, and the third the two corners.
        const double q[3][3] = {{q0, q1, q2}, {q1, q0, q1}, {q2, q1, q0}};
        const double p[3][3] = {{p0, p1, p2}, {p1, p0, p1}, {p2, p1, p0}};
        std::copy(&a[0][0], &a[0][0] + 9, &m_a[0][0]);
        std::copy(&q[0][0], &q[0][0] + 9, &m_q[0][0]);
        std::copy(&p[0][0], &p[0][0] + 9, &m_p[0][0]);
    }

    double Step(double z)
    {
        double x[3] = {};
        double ap[3][3] = {};
        for (int i = 0; i < 3; ++i) {
            for (int k = 0; k < 3; ++k) {
                x[i] += m_a[i][k] * m_x[k];
                for (int j = 0; j < 3; ++j) {
                    ap[i][j] += m_a[i][k] * m_p[k][j];
                }
            }
        }
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                double sum = m_q[i][j];
                for (int k = 0; k < 3; ++k) {
                    sum += ap[i][k] * m_a[j][k];
                }
                m_p[i][j] = sum;
            }
        }
        const double s = m_p[0][0] + m_r;
        const double gain[3] = {m_p[0][0] / s, m_p[1][0] / s, m_p[2][0] / s};
        const double innovation = z - x[0];
        // Row 0 is copied first because the loop overwrites P in place while later entries still
        // need the predicted row; this computes P − K H P.
        const double row0[3] = {m_p[0][0], m_p[0][1], m_p[0][2]};
        for (int i = 0; i < 3; ++i) {
            m_x[i] = x[i] + gain[i] * innovation;
            for (int j = 0; j < 3; ++j) {
                m_p[i][j] -= gain[i] * row0[j];
            }
        }
        // Returns the corrected first state component unclamped; callers apply Clamped separately.
        return m_x[0];
    }

private:
    double m_r;
    double m_a[3][3];
    double m_q[3][3];
    double m_p[3][3];
    double m_x[3] = {};
};

// The float literals are widened to double, so the reference starts from the same rounded values a
// float filter uses (0.01f is not exactly 0.01).
inline ReferenceFilter ProportionalReference(double measurementNoise = 1.8f)
{
    return ReferenceFilter(0.005f, 0.001f, 0.0001f, 1.0, 0.5, 0.25, measurementNoise, 0.01f);
}

inline double Clamped(double value)
{
    return std::clamp(value, 0.0, 1.0);
}

} // namespace Tolva::Computation::Testing
