/*
 * Holds what every recogniser shares: the injected calibration, configuration, logger and clicker,
 * and the gesture-ready callback. Its reporting path passes a decided gesture to the callback and
 * then to the clicker. Enabled decides from these collaborators whether anything wants gestures,
 * and a recogniser's Compute checks it before processing a window.
 */
#include "GesturesRecognition.h"

#include "ComputationManager.h"

namespace Tolva::Computation {

GesturesRecognition::GesturesRecognition(ModelType modelType, std::shared_ptr<Logger> logger,
                                         std::shared_ptr<Calibration> calibration,
                                         std::shared_ptr<Configuration> configuration, std::shared_ptr<Clicker> clicker)
    : m_calibration(std::move(calibration)),
      m_clicker(std::move(clicker)),
      m_configuration(std::move(configuration)),
      m_logger(std::move(logger)),
      m_modelType(modelType)
{
}

GesturesRecognition::~GesturesRecognition() = default;

void GesturesRecognition::SetOnGestureReadyCallBack(std::function<void(GestureType)> callback)
{
    m_onGestureReadyCallBack = std::move(callback);
}

void GesturesRecognition::UpdateGesture(GestureType gesture)
{
    // None means no decision, so nothing is logged or forwarded.
    if (gesture == GestureType::None) {
        return;
    }
    ErrorMessage(m_logger) << "UpdateGesture " << ComputationManager::ToString(gesture);
    if (m_onGestureReadyCallBack) {
        m_onGestureReadyCallBack(gesture);
    }
    // The clicker is told on every report, after the callback.
    m_clicker->UpdateGesture(gesture);
}

void GesturesRecognition::LogDebug(const char* text) const
{
    if (m_logger && m_logger->Passes(Logger::Debug)) {
        DebugMessage(m_logger) << text;
    }
}

bool GesturesRecognition::Enabled() const
{
    // PressureEvaluation never processes windows, even while a gesture is being calibrated.
    if (m_modelType == ModelType::PressureEvaluation) {
        return false;
    }
    // Any model but Embedded needs data while a gesture is being calibrated, even without
    // listeners.
    if (m_modelType != ModelType::Embedded && m_calibration && m_calibration->m_currentGesture != GestureType::None) {
        return true;
    }
    if (m_onGestureReadyCallBack) {
        return true;
    }
    // Otherwise, only a clicker with a button listener keeps the recogniser running.
    return m_clicker && static_cast<bool>(m_clicker->m_onButtonChanged);
}

} // namespace Tolva::Computation
