/*
 * Runs the recurrent clicker model on a window of raw accelerometer packages and decides press or
 * release from how its output direction moves. Update loads three axis inputs, evaluates the
 * model, and keeps the model's first raw pair in one four-value output, both as a unit direction
 * and as the raw values. ComputePressOrRelease replaces the base decision. It sorts each of the
 * last three directions into an angular sector and presses only when the sectors go from 1 to 2 in
 * non-decreasing order.
 */
#include "RnnNeuralClickerAlgorithem.h"

#include <algorithm>
#include <cmath>

namespace Tolva::Computation {

namespace {
constexpr unsigned kNumOfImuAccRawPackagesInWindow = 37;
// The model was trained on windows without their first four samples: 37 x 8 - 4.
constexpr unsigned kSkippedSamples = 4;
constexpr int kInputLength = 292;
constexpr unsigned kNumOfOutputs = 4;
constexpr unsigned kNumOfInputs = 3;
// Sector bounds of ComputeRegion; the upper equals pi minus the lower in double.
constexpr double kLowerBound = 1.0024778246879578;
constexpr double kUpperBound = 2.1391148289018354;
constexpr float kPi = 3.14159265358979323846f;
} // namespace

RnnNeuralClickerAlgorithem::RnnNeuralClickerAlgorithem(const std::string& modelFolder, std::shared_ptr<Logger> logger)
    : ModelNeuralClickerAlgorithem(modelFolder + "rnn_neural_clicker.tflite", 0, 0, 0,
                                   kNumOfImuAccRawPackagesInWindow, 0, 1, 0, std::move(logger))
{
    // One processed output of four values: direction x, direction y, then the raw pair. These
    // zeros are what WriteDirection keeps if the first pair is (0, 0).
    m_algorithmOutputs.assign(1, std::vector<float>(kNumOfOutputs, 0.0f));
}

std::string RnnNeuralClickerAlgorithem::GetModelVersion() const
{
    return "RnnNeuralClickerAlgorithem";
}

float RnnNeuralClickerAlgorithem::GetTensorFlowProportionalOutput(bool) const
{
    return 0.0f;
}

bool RnnNeuralClickerAlgorithem::IsDataNeeded(DataType type) const
{
    return type == DataType::ImuAccRaw;
}

void RnnNeuralClickerAlgorithem::Update(std::vector<ImuRawPackageData>&& window)
{
    PrepareImuRaw(window, kSkippedSamples);
    ComputeTensorFlow();
    float a = 0.0f;
    float b = 0.0f;
    // If the model leaves raw output 0 with fewer than two values, the previous processed output
    // stays as it was.
    if (GetRawOutputPair(0, a, b)) {
        UpdateAlgorithmOutput(a, b);
    }
}

std::vector<std::vector<int>> RnnNeuralClickerAlgorithem::GetTensorFlowInputDims() const
{
    return std::vector<std::vector<int>>(kNumOfInputs, {1, kInputLength});
}

void RnnNeuralClickerAlgorithem::InitOutputParameters()
{
    // Four empty raw outputs; GetRawOutputPair reads only the first, and only once it holds two
    // values.
    m_outputs.assign(kNumOfOutputs, std::vector<float>());
}

std::string RnnNeuralClickerAlgorithem::GetTensorFlowOutputString(unsigned)
{
    return "";
}

void RnnNeuralClickerAlgorithem::PushOutputs()
{
    m_outputsQueue.Push(m_algorithmOutputs[0]);
}

float RnnNeuralClickerAlgorithem::MapToScalar(const std::vector<float>& vote)
{
    if (vote.size() < 2) {
        return 0.0f;
    }
    static const float a = std::acos(-0.34f);
    static const float b = std::acos(0.34f);
    const float angle = std::atan2(vote[1], vote[0]);
    // With a ≈ 1.918 and b ≈ 1.224 radians: [-pi, -1.918) maps to 0, [-1.918, -1.224) to 0.5,
    // [-1.224, 1.224) to 1, [1.224, 1.918) to -0.5, and the rest, NaN included, to 0. Example:
    // vote (1, 0) has angle 0 and maps to 1.
    if (-kPi <= angle && angle < -a) {
        return 0.0f;
    }
    if (-a <= angle && angle < -b) {
        return 0.5f;
    }
    if (-b <= angle && angle < b) {
        return 1.0f;
    }
    if (b <= angle && angle < a) {
        return -0.5f;
    }
    return 0.0f;
}

ModelNeuralClickerAlgorithem::PressOrRelease RnnNeuralClickerAlgorithem::ComputePressOrReleaseByThreshold()
{
    return ThresholdScalarSum();
}

ModelNeuralClickerAlgorithem::PressOrRelease RnnNeuralClickerAlgorithem::ComputePressOrRelease()
{
    PushOutputs();
    if (m_outputsQueue.m_queue.size() != 3) {
        return Undecided;
    }
    // Kept between decisions: three regions a window need not cost an allocation.
    m_regions.clear();
    for (const std::vector<float>& direction : m_outputsQueue.m_queue) {
        m_regions.push_back(ComputeRegion(direction));
    }
    return RotationalHeuristic(m_regions);
}

void RnnNeuralClickerAlgorithem::UpdateAlgorithmOutput(float a, float b)
{
    std::vector<float>& output = m_algorithmOutputs[0];
    WriteDirection(a, b, output);
    // Example: (3, 4) gives (0.6, 0.8, 3, 4); (0, 0) keeps the previous direction but still writes
    // 0 and 0 as the raw pair.
    output[2] = a;
    output[3] = b;
}

unsigned RnnNeuralClickerAlgorithem::ComputeRegion(const std::vector<float>& direction)
{
    const double angle = std::atan2(direction[1], direction[0]);
    // With bounds ≈ 1.0025 and ≈ 2.1391 radians: direction (0, -1) has angle about -1.571 and
    // falls in 1, (1, 0) has angle 0 and falls in 2, and (-1, 0) at pi falls in 0.
    if (-kUpperBound <= angle && angle < -kLowerBound) {
        return 1;
    }
    if (-kLowerBound <= angle && angle < kLowerBound) {
        return 2;
    }
    if (kLowerBound <= angle && angle < kUpperBound) {
        return 3;
    }
    return 0;
}

ModelNeuralClickerAlgorithem::PressOrRelease RnnNeuralClickerAlgorithem::RotationalHeuristic(
    const std::vector<unsigned>& regions)
{
    // Any sequence that does not start in 1 and end in 2 gives Release, not Undecided, so every
    // full queue gives a definite answer. Example: 1, 1, 2 and 1, 2, 2 press; 1, 3, 2 fails the
    // order check and releases.
    if (regions.empty() || regions.front() != 1 || regions.back() != 2) {
        return Release;
    }
    return isSorted(regions) ? Press : Release;
}

bool RnnNeuralClickerAlgorithem::isSorted(const std::vector<unsigned>& regions)
{
    return std::is_sorted(regions.begin(), regions.end());
}

} // namespace Tolva::Computation
