/*
 * Recognises gestures one model window at a time. Compute first advances a window-counting state
 * machine that follows the twist and confidence outputs, then runs the mode chosen when the
 * gesture began. Each mode clears its per-gesture records at EnteringGesture, adds one record for
 * each InBeginningGesture window, and decides once at InMiddleGesture from the record
 * ClusterClassifier::FindBest picks. The default mode reports the most probable cluster gesture.
 * Calibration mode hands the embedding and its quality to the calibration store. The
 * using-calibration mode votes with stored embeddings. Reports pass through double-tap logic that
 * shares m_gesture and m_gestureToGestureCounter.
 */
#include "BasicGesturesRecognition.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

namespace Tolva::Computation {

namespace {

// The first model input: per SNC channel five scattering bands of 50 values.
constexpr std::size_t kChannels = 3;
constexpr std::size_t kBandValues = 50;
// Channel c, band b starts at c * 250 + b * 50. For example, channel 1, band 2 starts at 350.
constexpr std::size_t kChannelValues = 5 * kBandValues;

float ValueOrZero(const std::vector<float>& values, std::size_t position)
{
    // Positions past the end read as 0, so short inputs or outputs never index out of range.
    return position < values.size() ? values[position] : 0.0f;
}

GestureType DoubleTapOf(GestureType gesture)
{
    // Any gesture other than IndexTap maps to DoubleMiddleTap. Callers check IsDoubleTapEnabled
    // first, so only MiddleTap arrives here.
    return gesture == GestureType::IndexTap ? GestureType::DoubleIndexTap : GestureType::DoubleMiddleTap;
}

constexpr Eigen::Index kEmbeddingDim = static_cast<Eigen::Index>(BasicGesturesRecognition::EMBEDDING_DIM);

// The first EMBEDDING_DIM values of a model's embedding output; values the
// output lacks count as zero, as everywhere the recogniser reads an output.
void ToEmbedding(const std::vector<float>& values, Eigen::VectorXf& embedding)
{
    // The vector is resized first, so a short output leaves zeros in the trailing components.
    embedding.resize(kEmbeddingDim);
    for (Eigen::Index i = 0; i < kEmbeddingDim; ++i) {
        embedding[i] = ValueOrZero(values, static_cast<std::size_t>(i));
    }
}

// Euclidean distance over the first EMBEDDING_DIM components, in float; false
// when either embedding is shorter, so nothing past its end is read.
bool EmbeddingDistance(const Eigen::VectorXf& a, const Eigen::VectorXf& b, float& distance)
{
    if (a.size() < kEmbeddingDim || b.size() < kEmbeddingDim) {
        return false;
    }
    float sum = 0.0f;
    for (Eigen::Index i = 0; i < kEmbeddingDim; ++i) {
        const float difference = a[i] - b[i];
        sum += difference * difference;
    }
    // For example, differences of 3 and 4 with all other components equal give a distance of 5.
    distance = std::sqrt(sum);
    return true;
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
    // Centres for both hands are filled; m_hand chooses which one is used later.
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
    // A disabled recogniser does not advance its state or counters.
    if (!Enabled()) {
        return;
    }
    LogDebug("BasicGesturesRecognition::Compute started");
    // The state step runs first, so the mode handlers act on the state this window entered. The
    // mode changes only when a gesture opens, so it stays fixed for the whole gesture.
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
            // The counter restarts on the opening window. The Entering states and InMiddleGesture
            // last exactly one window each, so each gesture reaches its decision once.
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
        // A twist ends only after the twist output falls back to the threshold, so one long twist
        // is reported once.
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
            // A gesture that lasted at least WideGestureWindows windows spends one window in
            // InFinishWideGesture, where the quick double tap is judged.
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
    // A calibration in progress takes precedence over a ready calibration, and a ready calibration
    // is used only if it is also enabled.
    if (m_calibration && m_calibration->m_currentGesture != GestureType::None) {
        m_calibrationMode = InCalibration;
        LogDebug("Calibration mode = InCalibration");
        return;
    }
    if (m_calibration) {
        const GestureCalibration& calibration = m_calibration->GetCurrentGestureCalibration();
        if (calibration.m_isReady && calibration.m_isEnabled) {
            m_calibrationMode = UsingCalibration;
            LogDebug("Calibration mode = UsingCalibration");
            return;
        }
    }
    m_calibrationMode = DefaultClassifier;
    LogDebug("Calibration mode = DefaultClassifier");
}

float BasicGesturesRecognition::GetGestureConfidence(const std::vector<std::vector<float>>& outputs)
{
    // The confidence is scaled down by the twist. For example, twist 0.2 and confidence 0.9 give
    // 0.72.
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
    // A twist is reported on its opening window. No other twist state does anything here.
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
            ReportDecision(ClusterClassifier::FindMaxGestureId(
                FindBestDataForDefaultClassifier(m_defaultClassifierData).probabilities));
        }
        break;
    case InFinishWideGesture:
        // The quick double tap uses the last reported gesture, whatever decision this gesture
        // window made.
        UpdateQuickDoubleTap();
        break;
    default:
        break;
    }
}

// Calibration gestures are not reported: neither the application nor the clicker
// hears of them, and the double-tap bookkeeping stays as it was.
void BasicGesturesRecognition::ComputeInCalibration(const std::vector<SncPackageData>& sncWindow,
                                                    const std::vector<float>& inputs,
                                                    const std::vector<std::vector<float>>& outputs)
{
    switch (m_state) {
    case EnteringGesture:
        m_inCalibrationData.clear();
        break;
    case InBeginningGesture:
        AccumulateDataForCalibration(sncWindow, inputs, outputs);
        break;
    case InMiddleGesture: {
        LogDebug("OnCalibrationReadyCallBack");
        if (m_inCalibrationData.empty()) {
            break;
        }
        // The best window is chosen among this gesture's windows by their localization keys.
        const AccumulationDataForInCalibration& record =
            m_inCalibrationData[FindBestDataForCalibration(m_inCalibrationData)].second;
        const float energy = ComputeGestureEnergy(record.inputs, record.segmentation);
        CalibrationWindowParameters parameters;
        // The pointer refers into m_inCalibrationData, which the next EnteringGesture in
        // calibration mode clears.
        parameters.windowData = &record;
        // Judged, not filtered: whoever listens to the store decides what to keep.
        parameters.windowQuality =
            ComputeWindowQuality(m_calibration->m_currentGesture, record.probabilities, record.localization, energy);
        parameters.localization = record.localization;
        parameters.reserved = 0;
        parameters.gestureEnergy = energy;
        Eigen::VectorXf embedding;
        ToEmbedding(record.embedding, embedding);
        m_calibration->AddGestureEmbedding(embedding, parameters);
        break;
    }
    default:
        break;
    }
}

void BasicGesturesRecognition::ComputeUsingCalibration(const std::vector<float>& inputs,
                                                       const std::vector<std::vector<float>>& outputs)
{
    switch (m_state) {
    case EnteringTwistGesture:
        UpdateGesture(GestureType::Twist);
        break;
    case EnteringGesture:
        m_usingCalibrationData.clear();
        break;
    case InBeginningGesture:
        AccumulateEmbeddingValues(inputs, outputs);
        break;
    case InMiddleGesture: {
        if (m_usingCalibrationData.empty()) {
            break;
        }
        const AccumulationDataForUsingCalibration& record = FindBestEmbedding(m_usingCalibrationData);
        const float energy = ComputeGestureEnergy(record.inputs, record.segmentation);
        const GestureType gesture = FindGestureUsingWeightedKNearestNeighbours(
            record.embedding, m_calibration->GetCurrentGestureCalibration().m_gestureEmbeddings);
        // No stored embedding could vote: the window stays undecided, and the
        // last tap is not forgotten as a decision of None would.
        if (gesture == GestureType::None) {
            LogDebug("No calibration embedding to vote");
            break;
        }
        // A decision whose window is not Good is dropped without touching the double-tap state.
        if (ComputeWindowQuality(gesture, record.probabilities, record.localization, energy) ==
            WindowQualityType::Good) {
            ReportDecision(gesture);
        }
        break;
    }
    case InFinishWideGesture:
        UpdateQuickDoubleTap();
        break;
    default:
        break;
    }
}

void BasicGesturesRecognition::AccumulateDataForCalibration(const std::vector<SncPackageData>& sncWindow,
                                                            const std::vector<float>& inputs,
                                                            const std::vector<std::vector<float>>& outputs)
{
    // Each record copies the whole SNC window and the inputs, because the calibration store
    // receives the chosen window's data.
    AccumulationDataForInCalibration record;
    record.sncWindow = sncWindow;
    record.inputs = inputs;
    record.embedding = GetTensorEmbedding(outputs);
    record.localization = ClusterClassifier::OutputValue(outputs, ModelOutput::Localization, 1);
    GetTensorProbabilities(outputs, record.probabilities);
    record.segmentation = ClusterClassifier::Output(outputs, ModelOutput::Segmentation);
    record.localizationOffset = ClusterClassifier::LocalizationKey(outputs);
    const float key = record.localizationOffset;
    m_inCalibrationData.emplace_back(key, std::move(record));
}

void BasicGesturesRecognition::AccumulateEmbeddingValues(const std::vector<float>& inputs,
                                                         const std::vector<std::vector<float>>& outputs)
{
    AccumulationDataForUsingCalibration record;
    record.inputs = inputs;
    ToEmbedding(GetTensorEmbedding(outputs), record.embedding);
    record.localization = ClusterClassifier::OutputValue(outputs, ModelOutput::Localization, 1);
    GetTensorProbabilities(outputs, record.probabilities);
    record.segmentation = ClusterClassifier::Output(outputs, ModelOutput::Segmentation);
    m_usingCalibrationData.emplace_back(ClusterClassifier::LocalizationKey(outputs), std::move(record));
}

unsigned BasicGesturesRecognition::FindBestDataForCalibration(const InCalibrationWindows& windows) const
{
    return static_cast<unsigned>(ClusterClassifier::FindBest(windows));
}

const BasicGesturesRecognition::AccumulationDataForUsingCalibration&
BasicGesturesRecognition::FindBestEmbedding(const UsingCalibrationWindows& windows) const
{
    return windows[ClusterClassifier::FindBest(windows)].second;
}

GestureType BasicGesturesRecognition::FindGestureUsingWeightedKNearestNeighbours(
    const Eigen::VectorXf& embedding, const GestureEmbeddings& calibration) const
{
    struct Neighbour {
        float distance;
        GestureType gesture;
        bool operator<(const Neighbour& other) const
        {
            return distance < other.distance || (distance == other.distance && gesture < other.gesture);
        }
    };
    // The nearest so far in ascending (distance, gesture) order: the order in
    // which a min-heap of every pair would give them up.
    std::array<Neighbour, NearestNeighbours> nearest{};
    std::size_t count = 0;
    // Distances are computed for every stored embedding of every gesture, so the cost grows with
    // the size of the calibration.
    for (const auto& [gesture, stored] : calibration) {
        // Embeddings under None are left over from a calibration that ended
        // within a window; None is no gesture to vote for.
        if (gesture == GestureType::None) {
            continue;
        }
        for (const Eigen::VectorXf& candidate : stored) {
            float distance = 0.0f;
            // Embeddings of the wrong length and infinite or NaN distances are skipped, so they
            // never vote.
            if (!EmbeddingDistance(embedding, candidate, distance) || !std::isfinite(distance)) {
                continue;
            }
            const Neighbour neighbour{distance, gesture};
            // When the list is full, a candidate that does not sort strictly before the last entry
            // is dropped, so on a tie the earlier entry stays.
            if (count == nearest.size() && !(neighbour < nearest.back())) {
                continue;
            }
            // This is an insertion step: it starts at the first free slot, or at the last slot
            // when full, which overwrites the largest entry. For example, with three slots holding
            // 1.0, 2.0 and 3.0, a new 1.5 shifts 2.0 into the last slot and lands in the middle.
            std::size_t position = std::min(count, nearest.size() - 1);
            while (position > 0 && neighbour < nearest[position - 1]) {
                nearest[position] = nearest[position - 1];
                --position;
            }
            nearest[position] = neighbour;
            count = std::min(count + 1, nearest.size());
        }
    }

    // Weights per gesture, summed in the order the neighbours were taken.
    std::array<std::pair<GestureType, float>, NearestNeighbours> weights{};
    std::size_t gestures = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Nearer neighbours weigh more. A distance of 0 gives 100000, and 0.5 gives about 2. The
        // small constant keeps a distance of 0 from dividing by zero.
        const float weight = 1.0f / (nearest[i].distance + 0.00001f);
        std::size_t slot = 0;
        // At most NearestNeighbours distinct gestures can appear, so a linear search over the
        // slots is enough.
        while (slot < gestures && weights[slot].first != nearest[i].gesture) {
            ++slot;
        }
        if (slot == gestures) {
            weights[gestures++] = {nearest[i].gesture, 0.0f};
        }
        weights[slot].second += weight;
    }
    // The largest weight wins, the lower gesture among equal ones: as a walk in
    // ascending gesture order that takes only a strictly greater weight.
    GestureType best = GestureType::None;
    float bestWeight = 0.0f;
    for (std::size_t slot = 0; slot < gestures; ++slot) {
        const auto [gesture, weight] = weights[slot];
        // Every weight is positive, so None is returned only when no neighbour was found.
        if (weight > bestWeight || (weight == bestWeight && weight > 0.0f && gesture < best)) {
            best = gesture;
            bestWeight = weight;
        }
    }
    return best;
}

float BasicGesturesRecognition::ComputeGestureCalibrationGrade(const GestureEmbeddings& embeddings)
{
    float sum = 0.0f;
    unsigned count = 0;
    // This is a mean silhouette. For each embedding, a is its mean distance to its own set,
    // including the 0 to itself, and b is the smallest mean distance to any other set. For
    // example, a = 1 and b = 3 give (3 - 1) / 3, about 0.67.
    for (const auto& [gesture, own] : embeddings) {
        for (const Eigen::VectorXf& embedding : own) {
            // Short embeddings are skipped here, so a is never NaN: the own set contains the
            // embedding itself.
            if (embedding.size() < kEmbeddingDim) {
                continue;
            }
            const float a = FindAverageDistance(own, embedding);
            bool found = false;
            float b = 0.0f;
            for (const auto& [other, others] : embeddings) {
                if (other == gesture) {
                    continue;
                }
                // An empty set has no mean distance: it takes no part.
                const float distance = FindAverageDistance(others, embedding);
                if (std::isnan(distance)) {
                    continue;
                }
                if (!found || distance < b) {
                    b = distance;
                    found = true;
                }
            }
            if (!found) {
                continue;
            }
            const float spread = std::max(b, a);
            // Both spreads 0: the embedding sits on its own set and on another; it
            // separates nothing.
            const float silhouette = spread == 0.0f ? 0.0f : (b - a) / spread;
            if (!std::isfinite(silhouette)) {
                continue;
            }
            sum += silhouette;
            ++count;
        }
    }
    // With no embedding scored, for example when only one gesture has embeddings, the grade is 0.
    return count == 0 ? 0.0f : sum / static_cast<float>(count);
}

float BasicGesturesRecognition::FindAverageDistance(const std::vector<Eigen::VectorXf>& embeddings,
                                                    const Eigen::VectorXf& embedding)
{
    float sum = 0.0f;
    unsigned members = 0;
    for (const Eigen::VectorXf& member : embeddings) {
        float distance = 0.0f;
        if (EmbeddingDistance(embedding, member, distance)) {
            sum += distance;
            ++members;
        }
    }
    // NaN marks a set with no comparable member, which the caller tests for and skips.
    return members == 0 ? std::numeric_limits<float>::quiet_NaN() : sum / static_cast<float>(members);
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
    // The embedding output is chosen by the current hand.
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
    // A tap is a slow double tap when it repeats the last reported gesture within
    // SlowDoubleTapWindows windows. After the double is reported, m_gesture holds the double, so a
    // third tap reports as a single tap.
    if (!IsDoubleTapEnabled(gesture) || m_gesture != gesture || m_gestureToGestureCounter > SlowDoubleTapWindows) {
        return false;
    }
    UpdateGesture(DoubleTapOf(gesture));
    return true;
}

void BasicGesturesRecognition::ReportDecision(GestureType gesture)
{
    if (!UpdateSlowDoubleTap(gesture)) {
        UpdateGesture(gesture);
    }
}

void BasicGesturesRecognition::UpdateQuickDoubleTap()
{
    // After a double is reported, m_gesture holds it, and the check here rejects it, so a wide
    // gesture never repeats a double.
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
    // Every report resets the window distance and records the gesture before the base class
    // dispatches it, and both double-tap paths read these values.
    m_gestureToGestureCounter = 0;
    m_gesture = gesture;
    GesturesRecognition::UpdateGesture(gesture);
}

void BasicGesturesRecognition::Clear()
{
    // Only the state and the last gesture are cleared; the counters and the mode remain as they
    // were.
    m_state = Idle;
    m_gesture = GestureType::None;
}

void BasicGesturesRecognition::SetToCoolDown()
{
    // The gesture counter is not reset, so the exit from InEndingGesture goes through
    // InFinishWideGesture when the counter has reached WideGestureWindows.
    m_state = InEndingGesture;
}

float BasicGesturesRecognition::ComputeGestureEnergy(const std::vector<float>& inputs,
                                                     const std::vector<float>& segmentation)
{
    // A longer segmentation would reach into the next band.
    const std::size_t length = std::min(segmentation.size(), kBandValues);
    float energy = 0.0f;
    for (std::size_t channel = 0; channel < kChannels; ++channel) {
        // Only bands 1 to 3 of each channel add to the energy, each weighted sample by sample by
        // the segmentation. Bands 0 and 4 are not read.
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
    // The checks run in this order and the first failure decides: length, then weak or strong
    // energy, then strangeness.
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
    // A gesture with no length limit is never too long.
    return limit != m_gestureLengthLimits.end() && localization > limit->second;
}

bool BasicGesturesRecognition::IsGestureTooStrange(const std::map<GestureType, float>& probabilities)
{
    float strange = 0.0f;
    // Strangeness is the sum of the Snap, Bloom and PinkyTap probabilities, and a missing
    // probability counts as 0.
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
    // The mean is taken over triples at 3 * (i + stride * index). For example, begin 0, end 2,
    // stride 10 and index 1 average positions 30 to 35, dividing by 6. An empty range gives NaN.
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
