#include "BasicGesturesRecognition.h"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace Tolva::Computation {

namespace {

// The first model input: per SNC channel five scattering bands of 50 values.
constexpr std::size_t kChannels = 3;
constexpr std::size_t kBandValues = 50;
constexpr std::size_t kChannelValues = 5 * kBandValues;

float ValueOrZero(const std::vector<float>& values, std::size_t position)
{
    return position < values.size() ? values[position] : 0.0f;
}

GestureType DoubleTapOf(GestureType gesture)
{
    return gesture == GestureType::IndexTap ? GestureType::DoubleIndexTap : GestureType::DoubleMiddleTap;
}

} // namespace

BasicGesturesRecognition::BasicGesturesRecognition(ModelType modelType, std::shared_ptr<Logger> logger,
                                                   std::shared_ptr<Calibration> calibration,
                                                   std::shared_ptr<Configuration> configuration,
                                                   std::shared_ptr<Clicker> clicker)
    : GesturesRecognition(modelType, std::move(logger), std::move(calibration), std::move(configuration),
                          std::move(clicker))
{
}

void BasicGesturesRecognition::Init()
{
    InitLeftClustersCenters(m_clustersCenters[HandType::Left]);
    InitRightClustersCenters(m_clustersCenters[HandType::Right]);
}

void BasicGesturesRecognition::InitLeftClustersCenters(std::vector<Eigen::VectorXf>& centres)
{
    ClusterClassifier::InitLeftClustersCenters(centres);
}

void BasicGesturesRecognition::InitRightClustersCenters(std::vector<Eigen::VectorXf>& centres)
{
    ClusterClassifier::InitRightClustersCenters(centres);
}

void BasicGesturesRecognition::Compute(const std::vector<SncPackageData>& sncWindow, const std::vector<float>& inputs,
                                       const std::vector<std::vector<float>>& outputs)
{
    if (!Enabled()) {
        return;
    }
    LogDebug("BasicGesturesRecognition::Compute started");
    UpdateState(outputs);
    switch (m_calibrationMode) {
    case DefaultClassifier:
        ComputeDefaultClassifier(inputs, outputs);
        break;
    case InCalibration:
        ComputeInCalibration(sncWindow, inputs, outputs);
        break;
    case UsingCalibration:
        ComputeUsingCalibration(inputs, outputs);
        break;
    default:
        break;
    }
}

void BasicGesturesRecognition::UpdateState(const std::vector<std::vector<float>>& outputs)
{
    ++m_gestureCounter;
    // Stops at the largest value instead of overflowing: a window that far from
    // the last report is never a double tap.
    if (m_gestureToGestureCounter < std::numeric_limits<std::int32_t>::max()) {
        ++m_gestureToGestureCounter;
    }
    const float twist = ClusterClassifier::OutputValue(outputs, ModelOutput::Twist, 0);
    switch (m_state) {
    case Idle:
        // The twist test comes first: a window high in both opens a twist.
        if (twist > TwistThreshold) {
            m_gestureCounter = 0;
            UpdateMode();
            m_state = EnteringTwistGesture;
        } else if (GetGestureConfidence(outputs) > m_configuration->gestureStartConfidence) {
            m_gestureCounter = 0;
            UpdateMode();
            m_state = EnteringGesture;
        }
        break;
    case EnteringTwistGesture:
        LogDebug("EnteringTwistGesture");
        m_state = InTwistGesture;
        break;
    case InEndingTwistGesture:
        LogDebug("InEndingTwistGesture");
        if (twist <= TwistThreshold) {
            m_state = Idle;
        }
        break;
    case InTwistGesture:
        LogDebug("InTwistGesture");
        if (m_gestureCounter > TwistWindows) {
            m_state = InEndingTwistGesture;
        }
        break;
    case EnteringGesture:
        LogDebug("EnteringGesture");
        m_state = InBeginningGesture;
        break;
    case InBeginningGesture:
        LogDebug("InBeginningGesture");
        if (m_gestureCounter > BeginningWindows) {
            m_state = InMiddleGesture;
        }
        break;
    case InMiddleGesture:
        LogDebug("InMiddleGesture");
        m_state = InEndingGesture;
        break;
    case InEndingGesture:
        LogDebug("InEndingGesture");
        if (GetGestureConfidence(outputs) < m_configuration->gestureEndConfidence) {
            m_state = m_gestureCounter >= WideGestureWindows ? InFinishWideGesture : Idle;
        }
        break;
    case InFinishWideGesture:
        LogDebug("InFinishWideGesture");
        m_state = Idle;
        break;
    default:
        break;
    }
}

void BasicGesturesRecognition::UpdateMode()
{
    // The calibrated modes are not built yet: every window goes to the default classifier.
    m_calibrationMode = DefaultClassifier;
    LogDebug("Calibration mode = DefaultClassifier");
}

float BasicGesturesRecognition::GetGestureConfidence(const std::vector<std::vector<float>>& outputs)
{
    return (1.0f - ClusterClassifier::OutputValue(outputs, ModelOutput::Twist, 0)) *
           ClusterClassifier::OutputValue(outputs, ModelOutput::Confidence, 0);
}

float BasicGesturesRecognition::GetTwistGestureConfidence(const std::vector<std::vector<float>>& outputs)
{
    return ClusterClassifier::OutputValue(outputs, ModelOutput::Twist, 0);
}

void BasicGesturesRecognition::ComputeDefaultClassifier(const std::vector<float>& inputs,
                                                        const std::vector<std::vector<float>>& outputs)
{
    switch (m_state) {
    case EnteringTwistGesture:
        UpdateGesture(GestureType::Twist);
        break;
    case EnteringGesture:
        m_defaultClassifierData.clear();
        break;
    case InBeginningGesture:
        AccumulateDefaultClassifierValues(inputs, outputs);
        break;
    case InMiddleGesture:
        if (!m_defaultClassifierData.empty()) {
            const GestureType gesture = ClusterClassifier::FindMaxGestureId(
                FindBestDataForDefaultClassifier(m_defaultClassifierData).probabilities);
            if (!UpdateSlowDoubleTap(gesture)) {
                UpdateGesture(gesture);
            }
        }
        break;
    case InFinishWideGesture:
        UpdateQuickDoubleTap();
        break;
    default:
        break;
    }
}

void BasicGesturesRecognition::ComputeInCalibration(const std::vector<SncPackageData>&, const std::vector<float>&,
                                                    const std::vector<std::vector<float>>&)
{
}

void BasicGesturesRecognition::ComputeUsingCalibration(const std::vector<float>&,
                                                       const std::vector<std::vector<float>>&)
{
}

void BasicGesturesRecognition::AccumulateDefaultClassifierValues(const std::vector<float>& inputs,
                                                                 const std::vector<std::vector<float>>& outputs)
{
    ClusterClassifier::Accumulate(m_defaultClassifierData, inputs, outputs, m_hand, m_clustersCenters);
}

void BasicGesturesRecognition::GetTensorProbabilities(const std::vector<std::vector<float>>& outputs,
                                                      std::map<GestureType, float>& probabilities)
{
    ClusterClassifier::GetTensorProbabilities(outputs, m_hand, m_clustersCenters, probabilities);
}

const BasicGesturesRecognition::AccumulationDataForDefaultClassifier&
BasicGesturesRecognition::FindBestDataForDefaultClassifier(const AccumulatedWindows& windows) const
{
    return windows[ClusterClassifier::FindBest(windows)].second;
}

const std::vector<float>& BasicGesturesRecognition::GetTensorEmbedding(
    const std::vector<std::vector<float>>& outputs) const
{
    return ClusterClassifier::Output(
        outputs, m_hand == HandType::Left ? ModelOutput::EmbeddingLeft : ModelOutput::EmbeddingRight);
}

bool BasicGesturesRecognition::IsDoubleTapEnabled(GestureType gesture) const
{
    return gesture == GestureType::MiddleTap || gesture == GestureType::IndexTap;
}

bool BasicGesturesRecognition::UpdateSlowDoubleTap(GestureType gesture)
{
    if (m_logger && m_logger->Passes(Logger::Debug)) {
        DebugMessage(m_logger) << "UpdateSlowDoubleTap m_gestureToGestureCounter = " << m_gestureToGestureCounter;
    }
    if (!IsDoubleTapEnabled(gesture) || m_gesture != gesture || m_gestureToGestureCounter > SlowDoubleTapWindows) {
        return false;
    }
    UpdateGesture(DoubleTapOf(gesture));
    return true;
}

void BasicGesturesRecognition::UpdateQuickDoubleTap()
{
    if (!IsDoubleTapEnabled(m_gesture)) {
        return;
    }
    LogDebug("UpdateQuickDoubleTap");
    UpdateGesture(DoubleTapOf(m_gesture));
}

void BasicGesturesRecognition::UpdateTwistGesture()
{
    UpdateGesture(GestureType::Twist);
}

void BasicGesturesRecognition::UpdateDoubleTapGesture(GestureType gesture)
{
    if (IsDoubleTapEnabled(gesture)) {
        UpdateGesture(DoubleTapOf(gesture));
    }
}

void BasicGesturesRecognition::UpdateGesture(GestureType gesture)
{
    m_gestureToGestureCounter = 0;
    m_gesture = gesture;
    GesturesRecognition::UpdateGesture(gesture);
}

void BasicGesturesRecognition::Clear()
{
    m_state = Idle;
    m_gesture = GestureType::None;
}

void BasicGesturesRecognition::SetToCoolDown()
{
    m_state = InEndingGesture;
}

float BasicGesturesRecognition::ComputeGestureEnergy(const std::vector<float>& inputs,
                                                     const std::vector<float>& segmentation)
{
    // A longer segmentation would reach into the next band.
    const std::size_t length = std::min(segmentation.size(), kBandValues);
    float energy = 0.0f;
    for (std::size_t channel = 0; channel < kChannels; ++channel) {
        for (std::size_t band = 1; band <= 3; ++band) {
            const std::size_t start = channel * kChannelValues + band * kBandValues;
            float bandSum = 0.0f;
            for (std::size_t t = 0; t < length; ++t) {
                bandSum += ValueOrZero(inputs, start + t) * segmentation[t];
            }
            energy += bandSum;
        }
    }
    return energy;
}

WindowQualityType BasicGesturesRecognition::ComputeWindowQuality(GestureType gesture,
                                                                 const std::map<GestureType, float>& probabilities,
                                                                 float localization, float energy)
{
    if (IsGestureTooLong(gesture, localization)) {
        LogDebug("TooLong");
        return WindowQualityType::TooLong;
    }
    if (energy < m_minGestureEnergy) {
        LogDebug("TooWeak");
        return WindowQualityType::TooWeak;
    }
    if (energy > m_maxGestureEnergy) {
        LogDebug("TooStrong");
        return WindowQualityType::TooStrong;
    }
    if (IsGestureTooStrange(probabilities)) {
        LogDebug("Bad");
        return WindowQualityType::Bad;
    }
    return WindowQualityType::Good;
}

bool BasicGesturesRecognition::IsGestureTooLong(GestureType gesture, float localization)
{
    const auto limit = m_gestureLengthLimits.find(gesture);
    return limit != m_gestureLengthLimits.end() && localization > limit->second;
}

bool BasicGesturesRecognition::IsGestureTooStrange(const std::map<GestureType, float>& probabilities)
{
    float strange = 0.0f;
    for (GestureType gesture : {GestureType::Snap, GestureType::Bloom, GestureType::PinkyTap}) {
        const auto found = probabilities.find(gesture);
        if (found != probabilities.end()) {
            strange += found->second;
        }
    }
    return strange > m_tooStrangeThreshold;
}

float BasicGesturesRecognition::ComputeMean(unsigned begin, unsigned end, unsigned stride, unsigned& index,
                                            const std::vector<float>& data)
{
    if (begin >= end) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    const std::size_t offset = static_cast<std::size_t>(stride) * index;
    float sum = 0.0f;
    for (unsigned i = begin; i < end; ++i) {
        const std::size_t position = 3 * (i + offset);
        sum += ValueOrZero(data, position);
        sum += ValueOrZero(data, position + 1);
        sum += ValueOrZero(data, position + 2);
    }
    return sum / (3.0f * static_cast<float>(end - begin));
}

} // namespace Tolva::Computation
