#pragma once

// The gesture recogniser of model AirMouse: a gesture opens when the model's
// confidence passes the threshold, and the best-centred of its first three
// windows is classified as MiddleTap, IndexTap or Thumb by the nearest cluster
// centres of the hand.

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include <Eigen/Dense>

#include "ClusterClassifier.h"
#include "GesturesRecognition.h"

namespace Tolva::Computation {

class BasicLightGestureRecognition : public GesturesRecognition {
public:
    static constexpr std::uint32_t EMBEDDING_DIM = ClusterClassifier::Dimension;

    enum State : std::uint32_t {
        Idle = 0,
        EnteringGesture = 1,
        InBeginningGesture = 2,
        InMiddleGesture = 3,
    };

    using AccumulationDataForDefaultClassifier = ClusterClassifier::Window;
    using AccumulatedWindows = std::vector<std::pair<float, AccumulationDataForDefaultClassifier>>;

    BasicLightGestureRecognition(ModelType modelType, std::shared_ptr<Logger> logger,
                                 std::shared_ptr<Calibration> calibration,
                                 std::shared_ptr<Configuration> configuration, std::shared_ptr<Clicker> clicker);

    void Init() override;
    void Compute(const std::vector<SncPackageData>& sncWindow, const std::vector<float>& inputs,
                 const std::vector<std::vector<float>>& outputs) override;
    void UpdateGesture(GestureType gesture) override;
    void Clear() override;
    void SetToCoolDown() override;

    void ComputeDefaultClassifier(const std::vector<float>& inputs, const std::vector<std::vector<float>>& outputs);
    void GetTensorProbabilities(const std::vector<std::vector<float>>& outputs,
                                std::map<GestureType, float>& probabilities);

protected:
    void UpdateState(const std::vector<std::vector<float>>& outputs) override;
    virtual void InitLeftClustersCenters(std::vector<Eigen::VectorXf>& centres);
    virtual void InitRightClustersCenters(std::vector<Eigen::VectorXf>& centres);
    // (1 - Twist[0]) * Confidence[0].
    virtual float GetGestureConfidence(const std::vector<std::vector<float>>& outputs);

    void AccumulateDefaultClassifierValues(const std::vector<float>& inputs,
                                           const std::vector<std::vector<float>>& outputs);
    // The windows must not be empty.
    const AccumulationDataForDefaultClassifier& FindBestDataForDefaultClassifier(const AccumulatedWindows& windows) const;

    GestureType m_gesture = GestureType::None;
    std::map<HandType, std::vector<Eigen::VectorXf>> m_clustersCenters;
    std::uint32_t m_gestureWindows = 3;
    std::uint32_t m_state = Idle;
    AccumulatedWindows m_defaultClassifierData;
    // Windows since the current gesture opened. Each recogniser counts its own,
    // so the windows of one band never shorten another band's gesture.
    std::uint32_t m_gestureCounter = 0;
};

} // namespace Tolva::Computation
