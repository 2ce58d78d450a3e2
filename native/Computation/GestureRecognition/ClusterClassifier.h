#pragma once

// What the AirMouse and the basic recogniser share: reading the model outputs,
// the cluster centres of each hand, the softmax over the distances to them, and
// the search for the window in which a gesture is best centred.

#include <cstddef>
#include <map>
#include <utility>
#include <vector>

#include <Eigen/Dense>

#include "Enumerations.h"

namespace Tolva::Computation {

// Positions of the processed-sensors model's nine outputs.
enum class ModelOutput : unsigned {
    EmbeddingLeft = 0,
    EmbeddingRight = 1,
    LogitsLeft = 2,
    LogitsRight = 3,
    Confidence = 4,
    Localization = 5,
    Segmentation = 6,
    Proportional = 7,
    Twist = 8,
};

namespace ClusterClassifier {

// Number of centres per hand, of values per centre and of the classified point.
constexpr std::size_t Dimension = 6;

// One collected window of the default classifier.
struct Window {
    std::vector<float> inputs;
    float localization = 0.0f;
    std::map<GestureType, float> probabilities;
    std::vector<float> segmentation;
};

// The whole output, or an empty one when the model stage gave fewer outputs.
const std::vector<float>& Output(const std::vector<std::vector<float>>& outputs, ModelOutput output);

// Value `position` of an output. The model stage evaluates no model, so its
// outputs may hold no values at all: a value the output lacks counts as zero.
float OutputValue(const std::vector<std::vector<float>>& outputs, ModelOutput output, std::size_t position);

// How far the gesture sits from the middle of the window: |Localization[0] - 0.5|.
float LocalizationKey(const std::vector<std::vector<float>>& outputs);

// Sizes `centres` to the six centres of the hand and writes them.
void InitLeftClustersCenters(std::vector<Eigen::VectorXf>& centres);
void InitRightClustersCenters(std::vector<Eigen::VectorXf>& centres);

// distances[k] = Euclidean distance, in float, from the first six values of
// `point` (missing ones count as zero) to centre k. `distances` is written, not resized.
void ComputeDistances(const std::vector<float>& point, const std::vector<Eigen::VectorXf>& centres,
                      std::vector<float>& distances);

// Softmax of the negated distances into the keys MiddleTap..PinkyTap.
void ComputeProbabilities(const std::vector<float>& distances, std::map<GestureType, float>& probabilities);

// The most probable of MiddleTap, IndexTap and Thumb (the lower code on ties);
// None when none of them is above 0.
GestureType FindMaxGestureId(const std::map<GestureType, float>& probabilities);

// The default classifier's probabilities of a window: the hand's logits against
// the hand's centres.
void GetTensorProbabilities(const std::vector<std::vector<float>>& outputs, HandType hand,
                            std::map<HandType, std::vector<Eigen::VectorXf>>& clustersCenters,
                            std::map<GestureType, float>& probabilities);

// Appends this window to the collected windows of the current gesture, keyed by
// LocalizationKey.
void Accumulate(std::vector<std::pair<float, Window>>& windows, const std::vector<float>& inputs,
                const std::vector<std::vector<float>>& outputs, HandType hand,
                std::map<HandType, std::vector<Eigen::VectorXf>>& clustersCenters);

// Index of the entry with the smallest key, the earliest among equal keys; the
// size of `entries` when there is none.
template <typename Record>
std::size_t FindBest(const std::vector<std::pair<float, Record>>& entries)
{
    std::size_t best = entries.size();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (best == entries.size() || entries[i].first < entries[best].first) {
            best = i;
        }
    }
    return best;
}

} // namespace ClusterClassifier

} // namespace Tolva::Computation
