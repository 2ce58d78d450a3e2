#pragma once

// The gesture recogniser of models BasicWithoutQuaternion, PressureEvaluation and
// WeightEvaluation: a gesture window opens on the model's confidence (or a twist
// on its twist output), the best-centred of its windows is classified, repeated
// taps become double taps, and each window's quality can be rated.

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include <Eigen/Dense>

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
    // The classifier steps of the calibrated modes; UpdateMode does not choose
    // these modes yet, so they do nothing.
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
    AccumulatedWindows m_defaultClassifierData;
    // Windows since the current gesture or twist window opened. Each recogniser
    // counts its own, so the windows of one band never shorten another band's gesture.
    std::uint32_t m_gestureCounter = 0;
};

} // namespace Tolva::Computation
