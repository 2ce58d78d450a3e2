/*
 * Feeds the tap-stage model the last eight history values, which are the last four raw pairs of
 * the recurrent model, and copies the model's first raw pair into its one processed output. Update
 * does nothing until the history holds eight values. When the history is longer, Update trims the
 * caller's deque by two, so the parent's one pair per update keeps it at eight.
 */
#include "TabStageAlgorithem.h"

namespace Tolva::Computation {

namespace {
constexpr int kHistoryLength = 8;
constexpr unsigned kNumOfOutputs = 2;
} // namespace

TabStageAlgorithem::TabStageAlgorithem(const std::string& modelFolder, std::shared_ptr<Logger> logger)
    : ModelNeuralClickerAlgorithem(modelFolder + "tap_stage2.tflite", 0, 0, 0, 0, 0, 1, 0, std::move(logger))
{
    m_algorithmOutputs.assign(1, std::vector<float>(kNumOfOutputs, 0.0f));
}

std::string TabStageAlgorithem::GetModelVersion() const
{
    return "TabStageAlgorithem";
}

float TabStageAlgorithem::GetTensorFlowProportionalOutput(bool) const
{
    return 0.0f;
}

bool TabStageAlgorithem::IsDataNeeded(DataType type) const
{
    return type == DataType::ImuAccRaw;
}

void TabStageAlgorithem::Update(std::deque<float>& history)
{
    // With one pair added per update, the fourth update is the first that runs the model; before
    // it, the output keeps its zeros.
    if (history.size() < static_cast<std::size_t>(kHistoryLength)) {
        return;
    }
    // The caller adds one pair per update, so two out keep the last eight.
    if (history.size() > static_cast<std::size_t>(kHistoryLength)) {
        history.pop_front();
        history.pop_front();
    }
    PrepareImuRaw(history);
    ComputeTensorFlow();
    float a = 0.0f;
    float b = 0.0f;
    if (GetRawOutputPair(0, a, b)) {
        UpdateAlgorithmOutput(a, b);
    }
}

std::vector<std::vector<int>> TabStageAlgorithem::GetTensorFlowInputDims() const
{
    return {{1, kHistoryLength}};
}

void TabStageAlgorithem::InitOutputParameters()
{
    m_outputs.assign(kNumOfOutputs, std::vector<float>());
}

std::string TabStageAlgorithem::GetTensorFlowOutputString(unsigned)
{
    return "";
}

void TabStageAlgorithem::PrepareImuRaw(std::deque<float>& history)
{
    ClearInputs(1);
    // Copies the eight values in deque order, oldest first, as the single input.
    m_inputs[0].assign(history.begin(), history.end());
}

void TabStageAlgorithem::UpdateAlgorithmOutput(float a, float b)
{
    std::vector<float>& output = m_algorithmOutputs[0];
    output[0] = a;
    output[1] = b;
}

} // namespace Tolva::Computation
