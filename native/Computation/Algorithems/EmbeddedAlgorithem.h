#pragma once

// A placeholder model stage that takes no window and needs no data. Nothing builds
// it: model Embedded keeps the algorithm of the model selected before it.

#include "Algorithm.h"

namespace Tolva::Computation {

class EmbeddedAlgorithem : public Algorithm {
public:
    explicit EmbeddedAlgorithem(std::shared_ptr<Logger> logger);

    void Init() override;
    std::string GetModelVersion() const override;
    float GetTensorFlowProportionalOutput(bool suppressTwist) const override;
    bool IsDataNeeded(DataType type) const override;
    unsigned GetNumOfSncPackagesInWindow() const override;
    const std::vector<std::vector<float>>& GetTensorFlowInputs() const override { return m_inputs; }
    const std::vector<std::vector<float>>& GetTensorFlowOutputs() const override { return m_outputs; }

private:
    std::vector<std::vector<float>> m_inputs;
    std::vector<std::vector<float>> m_outputs;
};

} // namespace Tolva::Computation
