/*
 * Detects a gesture when the model's twist-damped confidence passes the start threshold. It
 * collects the cluster-classifier probabilities of the windows that follow, and reports the
 * gesture of the window whose localization sits nearest the middle. Compute drives each step:
 * UpdateState advances the state machine first, then ComputeDefaultClassifier acts on the state
 * just set, so collecting and deciding follow the state of the same call. Init must fill the
 * cluster centres before windows are classified.
 */
#include "BasicLightGestureRecognition.h"

namespace Tolva::Computation {

BasicLightGestureRecognition::BasicLightGestureRecognition(ModelType modelType, std::shared_ptr<Logger> logger,
                                                           std::shared_ptr<Calibration> calibration,
                                                           std::shared_ptr<Configuration> configuration,
                                                           std::shared_ptr<Clicker> clicker)
    : GesturesRecognition(modelType, std::move(logger), std::move(calibration), std::move(configuration),
                          std::move(clicker))
{
}

void BasicLightGestureRecognition::Init()
{
    // operator[] creates the entry of each hand, so both hands hold six centres after Init.
    InitLeftClustersCenters(m_clustersCenters[HandType::Left]);
    InitRightClustersCenters(m_clustersCenters[HandType::Right]);
}

void BasicLightGestureRecognition::InitLeftClustersCenters(std::vector<Eigen::VectorXf>& centres)
{
    ClusterClassifier::InitLeftClustersCenters(centres);
}

void BasicLightGestureRecognition::InitRightClustersCenters(std::vector<Eigen::VectorXf>& centres)
{
    ClusterClassifier::InitRightClustersCenters(centres);
}

void BasicLightGestureRecognition::Compute(const std::vector<SncPackageData>&, const std::vector<float>& inputs,
                                           const std::vector<std::vector<float>>& outputs)
{
    // Nothing advances, not even the counter, while the base reports no consumer of gestures.
    if (!Enabled()) {
        return;
    }
    LogDebug("AirMouseGestureRecognition::Compute started");
    UpdateState(outputs);
    ComputeDefaultClassifier(inputs, outputs);
}

void BasicLightGestureRecognition::UpdateState(const std::vector<std::vector<float>>& outputs)
{
    // The counter advances on every call, Idle included. Trace with m_gestureWindows 3: the
    // opening call resets it to 0 and enters EnteringGesture. The next three calls reach 1, 2 and
    // 3 and go to InBeginningGesture, stay there, then go to InMiddleGesture. The call after that
    // returns to Idle, and only the call after it tests the confidence again.
    ++m_gestureCounter;
    switch (m_state) {
    case Idle:
        if (GetGestureConfidence(outputs) > m_configuration->gestureStartConfidence) {
            m_gestureCounter = 0;
            m_state = EnteringGesture;
        }
        break;
    case EnteringGesture:
        LogDebug("EnteringGesture");
        m_state = InBeginningGesture;
        break;
    case InBeginningGesture:
        LogDebug("InBeginningGesture");
        if (m_gestureCounter >= m_gestureWindows) {
            m_state = InMiddleGesture;
        }
        break;
    case InMiddleGesture:
        LogDebug("InMiddleGesture");
        m_state = Idle;
        break;
    default:
        break;
    }
}

float BasicLightGestureRecognition::GetGestureConfidence(const std::vector<std::vector<float>>& outputs)
{
    // A missing output counts as zero, so a model that gives no Confidence never opens a gesture.
    // Twist 0.2 and Confidence 0.9 give 0.8 * 0.9 = 0.72.
    return (1.0f - ClusterClassifier::OutputValue(outputs, ModelOutput::Twist, 0)) *
           ClusterClassifier::OutputValue(outputs, ModelOutput::Confidence, 0);
}

void BasicLightGestureRecognition::ComputeDefaultClassifier(const std::vector<float>& inputs,
                                                            const std::vector<std::vector<float>>& outputs)
{
    switch (m_state) {
    case EnteringGesture:
        // Clearing here drops the previous gesture's windows. With the trace above, the decision
        // sees exactly three windows: this opening call's and those of the two InBeginningGesture
        // calls.
        m_defaultClassifierData.clear();
        AccumulateDefaultClassifierValues(inputs, outputs);
        break;
    case InBeginningGesture:
        AccumulateDefaultClassifierValues(inputs, outputs);
        break;
    case InMiddleGesture:
        // The emptiness check keeps FindBestDataForDefaultClassifier from indexing an empty
        // vector. A None result still goes to UpdateGesture, where the base drops it.
        if (!m_defaultClassifierData.empty()) {
            const GestureType gesture = ClusterClassifier::FindMaxGestureId(
                FindBestDataForDefaultClassifier(m_defaultClassifierData).probabilities);
            UpdateGesture(gesture);
        }
        break;
    default:
        break;
    }
}

void BasicLightGestureRecognition::AccumulateDefaultClassifierValues(const std::vector<float>& inputs,
                                                                     const std::vector<std::vector<float>>& outputs)
{
    ClusterClassifier::Accumulate(m_defaultClassifierData, inputs, outputs, m_hand, m_clustersCenters);
}

void BasicLightGestureRecognition::GetTensorProbabilities(const std::vector<std::vector<float>>& outputs,
                                                          std::map<GestureType, float>& probabilities)
{
    ClusterClassifier::GetTensorProbabilities(outputs, m_hand, m_clustersCenters, probabilities);
}

const BasicLightGestureRecognition::AccumulationDataForDefaultClassifier&
BasicLightGestureRecognition::FindBestDataForDefaultClassifier(const AccumulatedWindows& windows) const
{
    // The smallest key, |Localization[0] - 0.5|, wins, and the earliest window wins on equal keys.
    return windows[ClusterClassifier::FindBest(windows)].second;
}

void BasicLightGestureRecognition::UpdateGesture(GestureType gesture)
{
    // m_gesture keeps the last decided gesture, None included, before the base reports it.
    m_gesture = gesture;
    GesturesRecognition::UpdateGesture(gesture);
}

void BasicLightGestureRecognition::Clear()
{
    // State and gesture are reset but the collected windows stay; the next EnteringGesture clears
    // them.
    m_state = Idle;
    m_gesture = GestureType::None;
}

void BasicLightGestureRecognition::SetToCoolDown()
{
    // Any open gesture is dropped undecided, and the next call tests the confidence again from
    // Idle.
    m_state = Idle;
}

} // namespace Tolva::Computation
