/*
 * Turns the model's outputs into gesture probabilities: a hand's six logits are compared with six
 * fixed centres for that hand, and the Euclidean distances go through a softmax. Each collected
 * window is keyed by how far its gesture sits from the middle of the window. Output and
 * OutputValue turn short or missing outputs into an empty vector or zero, so the later steps still
 * run on partial data. Accumulate ties these steps together for each window, and FindMaxGestureId
 * picks the decided tap from the stored probabilities.
 */
#include "ClusterClassifier.h"

#include <algorithm>
#include <cmath>

namespace Tolva::Computation::ClusterClassifier {

namespace {

using Table = float[Dimension][Dimension];

// Row k is the centre of GestureType k + 1: MiddleTap, IndexTap, Thumb, Snap,
// Bloom, PinkyTap.
constexpr Table kLeftCentres = {
    {-0.071f, -3.376f, -0.184f, 1.224f, -0.920f, -1.094f},
    {6.050f, -7.327f, -2.917f, -0.659f, -5.045f, -4.759f},
    {-1.338f, -8.101f, 0.099f, -5.149f, -2.904f, -3.469f},
    {-2.335f, -5.281f, -4.398f, 1.844f, 0.759f, -6.606f},
    {-0.736f, -7.467f, -2.399f, 0.995f, -3.759f, -1.134f},
    {-2.508f, 0.698f, 3.282f, 2.854f, -3.210f, -6.383f},
};

constexpr Table kRightCentres = {
    {-0.118f, -0.397f, -0.581f, -0.264f, 0.410f, 0.617f},
    {-5.661f, -1.375f, -1.641f, -3.474f, 6.027f, 1.038f},
    {-2.114f, -4.975f, -5.360f, -2.350f, 3.338f, 0.024f},
    {-2.992f, 0.103f, -6.025f, -1.981f, -4.496f, 3.433f},
    {-3.805f, -1.296f, -6.241f, 0.830f, 2.324f, 2.497f},
    {0.333f, 6.174f, -3.730f, -1.483f, -2.031f, -4.196f},
};

void Fill(const Table& table, std::vector<Eigen::VectorXf>& centres)
{
    // The vector is sized to six centres of six values, overwriting whatever it held before.
    centres.resize(Dimension);
    for (std::size_t k = 0; k < Dimension; ++k) {
        centres[k].resize(Dimension);
        for (std::size_t i = 0; i < Dimension; ++i) {
            centres[k][static_cast<Eigen::Index>(i)] = table[k][i];
        }
    }
}

} // namespace

const std::vector<float>& Output(const std::vector<std::vector<float>>& outputs, ModelOutput output)
{
    // It is static so that the returned reference stays valid after the call.
    static const std::vector<float> none;
    const auto index = static_cast<std::size_t>(output);
    return index < outputs.size() ? outputs[index] : none;
}

float OutputValue(const std::vector<std::vector<float>>& outputs, ModelOutput output, std::size_t position)
{
    const std::vector<float>& values = Output(outputs, output);
    return position < values.size() ? values[position] : 0.0f;
}

float LocalizationKey(const std::vector<std::vector<float>>& outputs)
{
    // The key is 0 for a gesture centred at 0.5, and 0.4 for 0.1 or 0.9; smaller keys mean
    // better-centred windows.
    return std::fabs(OutputValue(outputs, ModelOutput::Localization, 0) - 0.5f);
}

void InitLeftClustersCenters(std::vector<Eigen::VectorXf>& centres)
{
    Fill(kLeftCentres, centres);
}

void InitRightClustersCenters(std::vector<Eigen::VectorXf>& centres)
{
    Fill(kRightCentres, centres);
}

void ComputeDistances(const std::vector<float>& point, const std::vector<Eigen::VectorXf>& centres,
                      std::vector<float>& distances)
{
    // Only the first count distances are written and the rest keep their earlier values, so
    // callers pre-fill the vector.
    const std::size_t count = std::min({Dimension, centres.size(), distances.size()});
    for (std::size_t k = 0; k < count; ++k) {
        const Eigen::VectorXf& centre = centres[k];
        const std::size_t values = std::min(Dimension, static_cast<std::size_t>(centre.size()));
        float sum = 0.0f;
        for (std::size_t i = 0; i < values; ++i) {
            // A point of all zeros against a centre gives that centre's length.
            const float difference = centre[static_cast<Eigen::Index>(i)] - (i < point.size() ? point[i] : 0.0f);
            sum += difference * difference;
        }
        distances[k] = std::sqrt(sum);
    }
}

void ComputeProbabilities(const std::vector<float>& distances, std::map<GestureType, float>& probabilities)
{
    double exponentials[Dimension] = {};
    double sum = 0.0;
    for (std::size_t k = 0; k < Dimension && k < distances.size(); ++k) {
        // Distances 0 and ln 2, with only two given, yield exponentials 1 and 0.5 while the other
        // entries stay 0. That gives probabilities 2/3 and 1/3, and 0 for the other four keys.
        exponentials[k] = static_cast<double>(std::exp(-distances[k]));
        sum += exponentials[k];
    }
    // When every exponential underflows the softmax is 0 / 0; no gesture is
    // supported then, so every probability is 0 instead of NaN.
    const bool defined = sum > 0.0;
    for (std::size_t k = 0; k < Dimension; ++k) {
        // All six keys are written on every call, so afterwards the map holds MiddleTap through
        // PinkyTap.
        probabilities[static_cast<GestureType>(k + 1)] = defined ? static_cast<float>(exponentials[k] / sum) : 0.0f;
    }
}

GestureType FindMaxGestureId(const std::map<GestureType, float>& probabilities)
{
    GestureType best = GestureType::None;
    float max = 0.0f;
    for (const auto& [gesture, probability] : probabilities) {
        // With a strict comparison and ascending map order, the lowest code wins ties. None is
        // left when every value is 0 or less, and Snap, Bloom and PinkyTap are never chosen.
        if (gesture >= GestureType::MiddleTap && gesture <= GestureType::Thumb && probability > max) {
            best = gesture;
            max = probability;
        }
    }
    return best;
}

void GetTensorProbabilities(const std::vector<std::vector<float>>& outputs, HandType hand,
                            std::map<HandType, std::vector<Eigen::VectorXf>>& clustersCenters,
                            std::map<GestureType, float>& probabilities)
{
    std::vector<float> distances(Dimension, 0.0f);
    // Any hand other than Left uses the right logits and centres. operator[] adds an empty centre
    // list for a hand with no centres yet; then no distance is written, all stay 0, and each of
    // the six probabilities comes out as 1/6.
    if (hand == HandType::Left) {
        ComputeDistances(Output(outputs, ModelOutput::LogitsLeft), clustersCenters[HandType::Left], distances);
    } else {
        ComputeDistances(Output(outputs, ModelOutput::LogitsRight), clustersCenters[HandType::Right], distances);
    }
    ComputeProbabilities(distances, probabilities);
}

void Accumulate(std::vector<std::pair<float, Window>>& windows, const std::vector<float>& inputs,
                const std::vector<std::vector<float>>& outputs, HandType hand,
                std::map<HandType, std::vector<Eigen::VectorXf>>& clustersCenters)
{
    Window window;
    window.inputs = inputs;
    // The window keeps Localization[1], while its key comes from Localization[0].
    window.localization = OutputValue(outputs, ModelOutput::Localization, 1);
    GetTensorProbabilities(outputs, hand, clustersCenters, window.probabilities);
    window.segmentation = Output(outputs, ModelOutput::Segmentation);
    // The window is moved in, so its inputs and segmentation are copied only once.
    windows.emplace_back(LocalizationKey(outputs), std::move(window));
}

} // namespace Tolva::Computation::ClusterClassifier
