#include "NeuralClickerAlgorithem.h"

#include "Clicker.h"

namespace Tolva::Computation {

NeuralClickerAlgorithem::NeuralClickerAlgorithem(const std::string& modelPath, std::shared_ptr<Logger> logger,
                                                 std::shared_ptr<Clicker> clicker)
    : Algorithm(std::move(logger)), m_modelPath(modelPath), m_clicker(std::move(clicker))
{
}

void NeuralClickerAlgorithem::Init() {}

std::string NeuralClickerAlgorithem::GetModelVersion() const
{
    return "NeuralClickerAlgorithem";
}

float NeuralClickerAlgorithem::GetTensorFlowProportionalOutput(bool) const
{
    return 0.0f;
}

bool NeuralClickerAlgorithem::IsDataNeeded(DataType type) const
{
    return type == DataType::Snc || type == DataType::ImuGyro || type == DataType::ImuAccRaw;
}

} // namespace Tolva::Computation
