#pragma once

// The gesture recogniser of models BasicWithoutQuaternion, PressureEvaluation and
// WeightEvaluation: a gesture window opens on the model's confidence (or a twist
// on its twist output), the best-centred of its windows is classified, repeated
// taps become double taps, and each window's quality can be rated. While the
// calibration store calibrates a gesture, each gesture window yields an embedding
// for the store instead; a ready and enabled calibration classifies windows by a
// weighted vote of the nearest stored embeddings.

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include <Eigen/Dense>

#include "CalibrationWindowParameters.h"
#include "ClusterClassifier.h"
#include "GesturesRecognition.h"

namespace Tolva::Computation {

class BasicGesturesRecognition : public GesturesRecognition {
public:
    static constexpr std::uint32_t EMBEDDING_DIM = ClusterClassifier::Dimension;

    enum State : std::uint32_t {
        Idle = 0,
        EnteringTwistGesture = 1,
        InEndingTwistGesture = 2,
        InTwistGesture = 3,
        EnteringGesture = 4,
        InBeginningGesture = 5,
        InMiddleGesture = 6,
        InEndingGesture = 7,
        InFinishWideGesture = 8,
    };

    // Fixed when a window opens and kept until it is decided.
    enum CalibrationMode : std::uint32_t {
        DefaultClassifier = 0,
        InCalibration = 1,
        UsingCalibration = 2,
    };

    using AccumulationDataForDefaultClassifier = ClusterClassifier::Window;
    using AccumulatedWindows = std::vector<std::pair<float, AccumulationDataForDefaultClassifier>>;
    using AccumulationDataForInCalibration = ::Tolva::Computation::AccumulationDataForInCalibration;
    using InCalibrationWindows = std::vector<std::pair<float, AccumulationDataForInCalibration>>;

    // One window of a gesture collected while a calibration is in use.
    struct AccumulationDataForUsingCalibration {
        std::vector<float> inputs;
        // EMBEDDING_DIM values.
        Eigen::VectorXf embedding;
        float localization = 0.0f;
        std::map<GestureType, float> probabilities;
        std::vector<float> segmentation;
    };
    using UsingCalibrationWindows = std::vector<std::pair<float, AccumulationDataForUsingCalibration>>;

    using GestureEmbeddings = std::map<GestureType, std::vector<Eigen::VectorXf>>;

    BasicGesturesRecognition(ModelType modelType, std::shared_ptr<Logger> logger, std::shared_ptr<Calibration> calibration,
                             std::shared_ptr<Configuration> configuration, std::shared_ptr<Clicker> clicker);

    void Init() override;
    void Compute(const std::vector<SncPackageData>& sncWindow, const std::vector<float>& inputs,
                 const std::vector<std::vector<float>>& outputs) override;
    void UpdateGesture(GestureType gesture) override;
    void Clear() override;
    // Drops the open window undecided and waits, as at the end of a gesture, for
    // the confidence to fall below the end threshold.
    void SetToCoolDown() override;

    void ComputeDefaultClassifier(const std::vector<float>& inputs, const std::vector<std::vector<float>>& outputs);
    // The classifier steps of the calibrated modes: hand the best-centred window's
    // embedding to the store, or classify it by the stored embeddings.
    void ComputeInCalibration(const std::vector<SncPackageData>& sncWindow, const std::vector<float>& inputs,
                              const std::vector<std::vector<float>>& outputs);
    void ComputeUsingCalibration(const std::vector<float>& inputs, const std::vector<std::vector<float>>& outputs);
    void GetTensorProbabilities(const std::vector<std::vector<float>>& outputs,
                                std::map<GestureType, float>& probabilities);

    // The same tap decided again within 21 windows of the last report is
    // reported as its double tap instead; true when it was.
    bool UpdateSlowDoubleTap(GestureType gesture);
    // A tap whose window stayed confident to its 23rd window is followed by its double tap.
    void UpdateQuickDoubleTap();

    // Segmentation-weighted sum of the middle three scattering bands of each SNC channel.
    float ComputeGestureEnergy(const std::vector<float>& inputs, const std::vector<float>& segmentation);
    WindowQualityType ComputeWindowQuality(GestureType gesture, const std::map<GestureType, float>& probabilities,
                                           float localization, float energy);
    bool IsGestureTooLong(GestureType gesture, float localization);
    bool IsGestureTooStrange(const std::map<GestureType, float>& probabilities);

    void UpdateTwistGesture();
    void UpdateDoubleTapGesture(GestureType gesture);
    float GetTwistGestureConfidence(const std::vector<std::vector<float>>& outputs);
    float ComputeMean(unsigned begin, unsigned end, unsigned stride, unsigned& index, const std::vector<float>& data);

    // Mean silhouette of the embeddings, in -1..1 and never NaN: how well the
    // gestures' embeddings keep apart. 0 for fewer than two gestures with embeddings.
    static float ComputeGestureCalibrationGrade(const GestureEmbeddings& embeddings);

protected:
    void UpdateState(const std::vector<std::vector<float>>& outputs) override;
    virtual void InitLeftClustersCenters(std::vector<Eigen::VectorXf>& centres);
    virtual void InitRightClustersCenters(std::vector<Eigen::VectorXf>& centres);
    // (1 - Twist[0]) * Confidence[0].
    virtual float GetGestureConfidence(const std::vector<std::vector<float>>& outputs);

    // Chooses the classifier of the window that is opening.
    void UpdateMode();
    void AccumulateDefaultClassifierValues(const std::vector<float>& inputs,
                                           const std::vector<std::vector<float>>& outputs);
    // The windows must not be empty.
    const AccumulationDataForDefaultClassifier& FindBestDataForDefaultClassifier(const AccumulatedWindows& windows) const;
    // EmbeddingLeft or EmbeddingRight by hand; empty when the model gave none.
    const std::vector<float>& GetTensorEmbedding(const std::vector<std::vector<float>>& outputs) const;
    bool IsDoubleTapEnabled(GestureType gesture) const;
    // A decided window: its tap doubled when it repeats the last one soon
    // enough, else reported as it is.
    void ReportDecision(GestureType gesture);

    void AccumulateDataForCalibration(const std::vector<SncPackageData>& sncWindow, const std::vector<float>& inputs,
                                      const std::vector<std::vector<float>>& outputs);
    void AccumulateEmbeddingValues(const std::vector<float>& inputs, const std::vector<std::vector<float>>& outputs);
    // The windows must not be empty.
    unsigned FindBestDataForCalibration(const InCalibrationWindows& windows) const;
    const AccumulationDataForUsingCalibration& FindBestEmbedding(const UsingCalibrationWindows& windows) const;
    // The gesture with the largest weight among the six stored embeddings nearest
    // to `embedding` (all of them when fewer are stored), each weighing
    // 1 / (distance + 1e-5); the lower gesture on equal weights. Embeddings shorter
    // than EMBEDDING_DIM, those stored under None and non-finite distances take no
    // part; None when nothing is left to vote.
    GestureType FindGestureUsingWeightedKNearestNeighbours(const Eigen::VectorXf& embedding,
                                                           const GestureEmbeddings& calibration) const;
    // Mean distance from `embedding` to the members of `embeddings` (NaN for none).
    static float FindAverageDistance(const std::vector<Eigen::VectorXf>& embeddings, const Eigen::VectorXf& embedding);

    // A twist opens above this Twist output, and its window ends at or below it.
    static constexpr float TwistThreshold = 0.9f;
    // A twist window lasts until the counter passes this.
    static constexpr std::uint32_t TwistWindows = 14;
    // Windows collected after a gesture opens end once the counter passes this.
    static constexpr std::uint32_t BeginningWindows = 8;
    // A gesture still confident at this counter value ends with a quick double tap.
    static constexpr std::uint32_t WideGestureWindows = 23;
    // The same tap within this many windows of the last report is a double tap.
    static constexpr std::int32_t SlowDoubleTapWindows = 21;
    // Stored embeddings that vote on a calibrated window.
    static constexpr std::size_t NearestNeighbours = 6;

    GestureType m_gesture = GestureType::None;
    std::int32_t m_gestureToGestureCounter = 0;
    std::map<HandType, std::vector<Eigen::VectorXf>> m_clustersCenters;
    float m_tooStrangeThreshold = 0.95f;
    std::map<GestureType, float> m_gestureLengthLimits = {
        {GestureType::MiddleTap, 0.83f}, {GestureType::IndexTap, 0.83f}, {GestureType::Thumb, 0.88f}};
    float m_minGestureEnergy = 35.0f;
    float m_maxGestureEnergy = 180.0f;
    std::uint32_t m_state = Idle;
    std::uint32_t m_calibrationMode = DefaultClassifier;
    UsingCalibrationWindows m_usingCalibrationData;
    // The record of the window handed to the store lives here until the next
    // calibration window opens.
    InCalibrationWindows m_inCalibrationData;
    AccumulatedWindows m_defaultClassifierData;
    // Windows since the current gesture or twist window opened. Each recogniser
    // counts its own, so the windows of one band never shorten another band's gesture.
    std::uint32_t m_gestureCounter = 0;
};

} // namespace Tolva::Computation
