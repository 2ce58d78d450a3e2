#include "ProportionalControl.h"

#include <cmath>

namespace Tolva::Computation {

ProportionalControl::ProportionalControl(std::shared_ptr<Logger> logger, std::shared_ptr<Calibration> calibration,
                                         std::shared_ptr<Configuration> configuration, std::shared_ptr<Clicker> clicker)
    : m_logger(std::move(logger)),
      m_calibration(std::move(calibration)),
      m_configuration(std::move(configuration)),
      m_clicker(std::move(clicker))
{
}

void ProportionalControl::Compute(std::shared_ptr<Algorithm>)
{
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
    ErrorMessage(m_logger) << "Proportional calibration update new calibration scale" << scale << ", bias" << bias;
    // Equal averages give no range to map; the store keeps its last good values
    // rather than non-finite ones.
    if (!std::isfinite(scale) || !std::isfinite(bias)) {
        return;
    }
    m_calibration->SetPressureCalibration(scale, bias);
}

} // namespace Tolva::Computation
