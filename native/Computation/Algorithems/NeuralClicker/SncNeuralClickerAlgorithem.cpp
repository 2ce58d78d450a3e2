/*
 * Runs the SNC clicker model on the three SNC channels and turns four of its raw output pairs into
 * four unit directions. Update empties the inputs, appends each package's samples channel by
 * channel, evaluates the model, and maps each processed output k to a raw output through a fixed
 * table. The decision follows the base vote, scalar and threshold path on processed output 3,
 * which comes from raw output 1.
 */
#include "SncNeuralClickerAlgorithem.h"

#include <algorithm>
#include <cmath>

namespace Tolva::Computation {

namespace {
constexpr unsigned kNumOfSncPackagesInWindow = 17;
// 17 packages of 18 samples per channel.
constexpr int kInputLength = 306;
constexpr unsigned kNumOfRawOutputs = 8;
constexpr unsigned kNumOfOutputs = 4;
constexpr unsigned kNumOfInputs = 3;
// The processed output whose direction is voted on.
constexpr unsigned kVotedOutput = 3;
constexpr float kPi = 3.14159265358979323846f;
} // namespace

SncNeuralClickerAlgorithem::SncNeuralClickerAlgorithem(const std::string& modelFolder, std::shared_ptr<Logger> logger)
    : ModelNeuralClickerAlgorithem(modelFolder + "neural_clicker_snc.tflite", kNumOfSncPackagesInWindow, 0, 0, 0, 0,
                                   1, 0, std::move(logger))
{
    // Four processed outputs of two values each; the zeros stay until a nonzero pair is written.
    m_algorithmOutputs.assign(kNumOfOutputs, std::vector<float>(2, 0.0f));
}

std::string SncNeuralClickerAlgorithem::GetModelVersion() const
{
    return "SncNeuralClickerAlgorithem";
}

float SncNeuralClickerAlgorithem::GetTensorFlowProportionalOutput(bool) const
{
    return 0.0f;
}

bool SncNeuralClickerAlgorithem::IsDataNeeded(DataType type) const
{
    return type == DataType::Snc;
}

void SncNeuralClickerAlgorithem::Update(const std::vector<SncPackageData>& window)
{
    // PrepareSnc only appends, so the inputs must be emptied first or the previous window's values
    // would stay in front.
    ClearInputs(kNumOfInputs);
    PrepareSnc(window);
    ComputeTensorFlow();
    for (unsigned k = 0; k < kNumOfOutputs; ++k) {
        float a = 0.0f;
        float b = 0.0f;
        // Processed outputs 0 to 3 read raw outputs 2, 0, 3 and 1. A raw output with fewer than
        // two values leaves its processed output as it was.
        if (GetRawOutputPair(GetTensorFlowOutputFromSnc(static_cast<int>(k)), a, b)) {
            UpdateAlgorithmOutput(a, b, k);
        }
    }
}

std::vector<std::vector<int>> SncNeuralClickerAlgorithem::GetTensorFlowInputDims() const
{
    return std::vector<std::vector<int>>(kNumOfInputs, {1, kInputLength});
}

void SncNeuralClickerAlgorithem::InitOutputParameters()
{
    // Eight raw outputs are prepared; Update reads raw outputs 0 to 3.
    m_outputs.assign(kNumOfRawOutputs, std::vector<float>());
}

std::string SncNeuralClickerAlgorithem::GetTensorFlowOutputString(unsigned)
{
    return "";
}

void SncNeuralClickerAlgorithem::PushOutputs()
{
    m_outputsQueue.Push(m_algorithmOutputs[kVotedOutput]);
}

float SncNeuralClickerAlgorithem::MapToScalar(const std::vector<float>& vote)
{
    if (vote.size() < 2) {
        return 0.0f;
    }
    static const float p = std::acos(0.405f);
    static const float q = std::acos(0.745f);
    static const float r = std::acos(-0.405f);
    static const float s = std::acos(-0.745f);
    const float angle = std::atan2(vote[1], vote[0]);
    // With p ≈ 1.154, q ≈ 0.730, r ≈ 1.988 and s ≈ 2.412 radians, the first matching test wins.
    // [-pi, -1.154) maps to 0, [-1.154, 0.730) to 0.5, [0.730, 1.988) to 1, [1.988, 2.412) to
    // -0.5, and the rest, pi itself and NaN included, to -1. Example: vote (0, 1) has angle about
    // 1.571 and maps to 1.
    if (-kPi <= angle && angle < -p) {
        return 0.0f;
    }
    if (-p <= angle && angle < q) {
        return 0.5f;
    }
    if (-q <= angle && angle < r) {
        return 1.0f;
    }
    if (r <= angle && angle < s) {
        return -0.5f;
    }
    return -1.0f;
}

ModelNeuralClickerAlgorithem::PressOrRelease SncNeuralClickerAlgorithem::ComputePressOrReleaseByThreshold()
{
    return ThresholdScalarSum();
}

void SncNeuralClickerAlgorithem::PrepareSnc(const std::vector<SncPackageData>& window)
{
    for (const SncPackageData& package : window) {
        // The parser gives every channel the same length; the shortest bounds the read anyway.
        const std::size_t samples = std::min({package.channels[0].size(), package.channels[1].size(),
                                              package.channels[2].size()});
        for (std::size_t i = 0; i < samples; ++i) {
            for (int channel = 0; channel < static_cast<int>(SncPackageData::NumChannels); ++channel) {
                // Samples go one at a time into per-channel inputs: channel 0 goes to input 2,
                // channel 1 to input 0, and channel 2 to input 1. Example: 17 packages of 18
                // samples give 306 values per input, the declared input length.
                m_inputs[GetTensorFlowInputFromSnc(channel)].push_back(package.channels[channel][i]);
            }
        }
    }
}

SncNeuralClickerAlgorithem::TensorFlowInputs SncNeuralClickerAlgorithem::GetTensorFlowInputFromSnc(int channel) const
{
    switch (channel) {
    case 1:
        return SncChannel2Input;
    case 2:
        return SncChannel3Input;
    default:
        return SncChannel1Input;
    }
}

SncNeuralClickerAlgorithem::TensorFlowOutputs SncNeuralClickerAlgorithem::GetTensorFlowOutputFromSnc(int output) const
{
    switch (output) {
    case 1:
        return RawOutput0;
    case 2:
        return RawOutput3;
    case 3:
        return RawOutput1;
    default:
        return RawOutput2;
    }
}

void SncNeuralClickerAlgorithem::UpdateAlgorithmOutput(float a, float b, unsigned k)
{
    WriteDirection(a, b, m_algorithmOutputs[k]);
}

} // namespace Tolva::Computation
