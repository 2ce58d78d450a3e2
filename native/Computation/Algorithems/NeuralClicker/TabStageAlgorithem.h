#pragma once

// The tap-stage model on the last four value pairs of the recurrent model's raw
// output; its output goes to the output list, it never decides a press or release.

#include "ModelNeuralClickerAlgorithem.h"

namespace Tolva::Computation {

class TabStageAlgorithem : public ModelNeuralClickerAlgorithem {
public:
    TabStageAlgorithem(const std::string& modelFolder, std::shared_ptr<Logger> logger);

    std::string GetModelVersion() const override;
    float GetTensorFlowProportionalOutput(bool suppressTwist) const override;
    bool IsDataNeeded(DataType type) const override;
    // Works once `history` holds eight values; beyond eight it first drops the
    // two oldest from the caller's deque.
    void Update(std::deque<float>& history) override;

protected:
    std::vector<std::vector<int>> GetTensorFlowInputDims() const override;
    void InitOutputParameters() override;
    std::string GetTensorFlowOutputString(unsigned index) override;

    void PrepareImuRaw(std::deque<float>& history);
    // Processed output 0: (a, b) as they are.
    void UpdateAlgorithmOutput(float a, float b);
};

} // namespace Tolva::Computation
