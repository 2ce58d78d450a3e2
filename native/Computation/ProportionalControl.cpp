#include "ProportionalControl.h"

#include <cmath>

namespace Tolva::Computation {

ProportionalControl::ProportionalControl(std::shared_ptr<Logger> logger, std::shared_ptr<Calibration> calibration,
                                         std::shared_ptr<Configuration> configuration, std::shared_ptr<Clicker> clicker)
    : m_logger(std::move(logger)),
      m_kalmanFilter(0.005f, 0.001f, 0.0001f, 1.0f, 0.5f, 0.25f, configuration->kalmanMeasurementNoise),
      m_calibration(std::move(calibration)),
      m_configuration(std::move(configuration)),
      m_clicker(std::move(clicker))
{
}

void ProportionalControl::Compute(std::shared_ptr<Algorithm> algorithm)
{
    if (!Enabled()) {
        return;
    }
    const float raw = algorithm->GetTensorFlowProportionalOutput(m_configuration->proportionalTwistSuppression);
    // The filter skips a value that is not finite and answers with its last
    // estimate; that repeat is no measurement, so it is not collected either.
    float filtered = 0.0f;
    m_kalmanFilter.Predict(raw, filtered);
    if (std::isfinite(raw)) {
        if (m_calibrationMode == Minimum) {
            m_minValues.Push(filtered);
        } else if (m_calibrationMode == Maximum) {
            m_maxValues.Push(filtered);
        }
    }
    const float scale = m_calibration->GetScale();
    const float bias = m_calibration->GetBias();
    float output = scale * filtered + bias;
    // A stored scale or bias that is not finite gives no pressure rather than NaN.
    if (!std::isfinite(output)) {
        output = 0.0f;
    } else if (output < 0.0f) {
        output = 0.0f;
    } else if (output > 1.0f) {
        output = 1.0f;
    }
    // Once per window: not even the message object is built below the threshold.
    if (m_logger && m_logger->Passes(Logger::Debug)) {
        DebugMessage(m_logger) << "Proportional end:" << output;
    }
    if (m_clicker) {
        m_clicker->UpdatePressure(output);
    }
    if (m_onProportionalReady) {
        m_onProportionalReady(output);
    }
}

bool ProportionalControl::Enabled() const
{
    if (m_modelType == ModelType::PressureEvaluation) {
        return false;
    }
    if (m_modelType == ModelType::Embedded) {
        return static_cast<bool>(m_onProportionalReady);
    }
    return static_cast<bool>(m_onProportionalReady) || (m_clicker && static_cast<bool>(m_clicker->m_onButtonChanged));
}

void ProportionalControl::SetCalibrationMode(CalibrationMode mode)
{
    const bool bothEmpty = m_minValues.Empty() && m_maxValues.Empty();
    const bool bothFilled = !m_minValues.Empty() && !m_maxValues.Empty();
    if (bothEmpty && mode != Off) {
        ErrorMessage(m_logger) << "Proportional calibration set to defalt";
        m_calibration->SetPressureCalibration(Calibration::DefaultPressureScale, Calibration::DefaultPressureBias);
    } else if (bothFilled && mode == Off) {
        UpdateScaleBias();
        m_calibrationMode = Off;
        return;
    }
    if (m_calibrationMode == Off) {
        if (mode == Maximum) {
            ErrorMessage(m_logger) << "Proportional calibration clear max";
            m_maxValues.Clear();
        } else if (mode == Minimum) {
            ErrorMessage(m_logger) << "Proportional calibration clear min";
            m_minValues.Clear();
        }
    }
    m_calibrationMode = mode;
}

void ProportionalControl::UpdateScaleBias()
{
    const float low = m_minValues.GetAverage();
    const float high = m_maxValues.GetAverage();
    const float scale = 1.2f / (high - low);
    const float bias = (1.1f * low + 0.1f * high) / (low - high);
    // Equal averages give no range to map; the store keeps its last good values
    // rather than non-finite ones.
    if (!std::isfinite(scale) || !std::isfinite(bias)) {
        ErrorMessage(m_logger) << "Proportional calibration not updated, no range between min " << low << " and max "
                               << high;
        return;
    }
    ErrorMessage(m_logger) << "Proportional calibration update new calibration scale" << scale << ", bias" << bias;
    m_calibration->SetPressureCalibration(scale, bias);
}

} // namespace Tolva::Computation
