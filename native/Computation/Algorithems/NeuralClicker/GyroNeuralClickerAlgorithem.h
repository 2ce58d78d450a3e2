#pragma once

// The gyroscope clicker model: its output direction goes to the output list; it
// never decides a press or release.

#include "ModelNeuralClickerAlgorithem.h"

namespace Tolva::Computation {

class GyroNeuralClickerAlgorithem : public ModelNeuralClickerAlgorithem {
public:
    GyroNeuralClickerAlgorithem(const std::string& modelFolder, std::shared_ptr<Logger> logger);

    std::string GetModelVersion() const override;
    float GetTensorFlowProportionalOutput(bool suppressTwist) const override;
    bool IsDataNeeded(DataType type) const override;
    void Update(std::vector<ImuRawPackageData>&& window) override;

protected:
    std::vector<std::vector<int>> GetTensorFlowInputDims() const override;
    void InitOutputParameters() override;
    std::string GetTensorFlowOutputString(unsigned index) override;

    // Processed output 0: the unit direction of (a, b).
    void UpdateAlgorithmOutput(float a, float b);
};

} // namespace Tolva::Computation
