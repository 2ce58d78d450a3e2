#include "BasicAlgorithemWithoutQuaternion.h"

namespace Tolva::Computation {

namespace {
constexpr unsigned kNumOfOutputs = 9;
constexpr unsigned kProportionalOutput = 7;
constexpr unsigned kTwistOutput = 8;
// Quaternion samples after resizing: (4 x 16 + 1 - 3) / 2.
constexpr int kNumOfSamplesImuQuaternionResized = 31;
} // namespace

BasicAlgorithemWithoutQuaternion::BasicAlgorithemWithoutQuaternion(const std::string& modelPath,
                                                                   std::shared_ptr<Logger> logger)
    : BasicAlgorithm(modelPath + "BasicHandInterfaceRecognition.tflite", NumOfSncPackagesInWindow,
                     NumOfImuAccNormPackagesInWindow, NumOfImuQuaternionPackagesInWindow, 0, 0, 1, 0,
                     std::move(logger))
{
}

void BasicAlgorithemWithoutQuaternion::Init()
{
    InitTensorFlow();
}

std::string BasicAlgorithemWithoutQuaternion::GetModelVersion() const
{
    return "BasicAlgorithemWithoutQuaternion";
}

float BasicAlgorithemWithoutQuaternion::GetTensorFlowProportionalOutput(bool suppressTwist) const
{
    // No model fills the outputs; an output without a value counts as 0.
    auto first = [this](unsigned index) {
        return index < m_outputs.size() && !m_outputs[index].empty() ? m_outputs[index].front() : 0.0f;
    };
    const float proportional = first(kProportionalOutput);
    return suppressTwist ? proportional * (1.0f - first(kTwistOutput)) : proportional;
}

bool BasicAlgorithemWithoutQuaternion::IsDataNeeded(DataType type) const
{
    return type == DataType::Snc || type == DataType::ImuAccNorm;
}

std::vector<std::vector<int>> BasicAlgorithemWithoutQuaternion::GetTensorFlowInputDims() const
{
    return {{1, 750},
            {1, static_cast<int>(8 * NumOfImuAccNormPackagesInWindow)},
            {1, 3 * kNumOfSamplesImuQuaternionResized}};
}

void BasicAlgorithemWithoutQuaternion::InitOutputParameters()
{
    m_outputs.assign(kNumOfOutputs, std::vector<float>());
}

std::string BasicAlgorithemWithoutQuaternion::GetTensorFlowOutputString(unsigned index)
{
    static const char* const names[kNumOfOutputs] = {"EmbeddingLeft", "EmbeddingRight", "LogitsLeft",
                                                     "LogitsRight",   "Confidence",     "Localization",
                                                     "Segmentation",  "Proportional",   "Twist"};
    return index < kNumOfOutputs ? names[index] : "Wrong index";
}

} // namespace Tolva::Computation
