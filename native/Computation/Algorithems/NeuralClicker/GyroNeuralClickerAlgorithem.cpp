/*
 * Configures a click model fed only gyroscope windows of 49 packages. Each Update lays the window
 * into the model inputs, runs the evaluation hook, and, when output 0 yields a pair, passes that
 * pair to WriteDirection for the single algorithm output vector.
 */
#include "GyroNeuralClickerAlgorithem.h"

namespace Tolva::Computation {

namespace {
constexpr unsigned kNumOfImuGyroPackagesInWindow = 49;
// 49 x 8 - 3 samples per input.
constexpr unsigned kSkippedSamples = 3;
// The input length follows the window and the skip. Changing either means changing this too; for
// example, 50 packages would need 50 × 8 − 3 = 397.
constexpr int kInputLength = 389;
constexpr unsigned kNumOfOutputs = 2;
constexpr unsigned kNumOfInputs = 3;
} // namespace

GyroNeuralClickerAlgorithem::GyroNeuralClickerAlgorithem(const std::string& modelFolder,
                                                         std::shared_ptr<Logger> logger)
    : ModelNeuralClickerAlgorithem(modelFolder + "neural_clicker_gyro_fe.tflite", 0, 0, 0, 0,
                                   kNumOfImuGyroPackagesInWindow, 1, 0, std::move(logger))
{
    // Before any update, the algorithm output is one vector of two zeros.
    m_algorithmOutputs.assign(1, std::vector<float>(kNumOfOutputs, 0.0f));
}

std::string GyroNeuralClickerAlgorithem::GetModelVersion() const
{
    return "GyroNeuralClickerAlgorithem";
}

float GyroNeuralClickerAlgorithem::GetTensorFlowProportionalOutput(bool) const
{
    return 0.0f;
}

bool GyroNeuralClickerAlgorithem::IsDataNeeded(DataType type) const
{
    return type == DataType::ImuGyro;
}

void GyroNeuralClickerAlgorithem::Update(std::vector<ImuRawPackageData>&& window)
{
    PrepareImuRaw(window, kSkippedSamples);
    ComputeTensorFlow();
    float a = 0.0f;
    float b = 0.0f;
    // When no pair is obtained, the previous algorithm output is left as it was.
    if (GetRawOutputPair(0, a, b)) {
        UpdateAlgorithmOutput(a, b);
    }
}

std::vector<std::vector<int>> GyroNeuralClickerAlgorithem::GetTensorFlowInputDims() const
{
    // Three inputs, each shaped {1, 389}.
    return std::vector<std::vector<int>>(kNumOfInputs, {1, kInputLength});
}

void GyroNeuralClickerAlgorithem::InitOutputParameters()
{
    // Two empty output vectors; nothing here fills them.
    m_outputs.assign(kNumOfOutputs, std::vector<float>());
}

std::string GyroNeuralClickerAlgorithem::GetTensorFlowOutputString(unsigned)
{
    // Every index gives an empty string.
    return "";
}

void GyroNeuralClickerAlgorithem::UpdateAlgorithmOutput(float a, float b)
{
    WriteDirection(a, b, m_algorithmOutputs[0]);
}

} // namespace Tolva::Computation
