#pragma once

// The SNC clicker model: four output directions from the SNC window; its answer
// comes from the generic vote, scalar and threshold decision over the fourth.

#include "ModelNeuralClickerAlgorithem.h"

namespace Tolva::Computation {

class SncNeuralClickerAlgorithem : public ModelNeuralClickerAlgorithem {
public:
    // The model input each SNC channel goes to.
    enum TensorFlowInputs : int {
        SncChannel2Input = 0,
        SncChannel3Input = 1,
        SncChannel1Input = 2,
    };

    // The raw model outputs the processed outputs are made from.
    enum TensorFlowOutputs : int {
        RawOutput0 = 0,
        RawOutput1 = 1,
        RawOutput2 = 2,
        RawOutput3 = 3,
    };

    SncNeuralClickerAlgorithem(const std::string& modelFolder, std::shared_ptr<Logger> logger);

    std::string GetModelVersion() const override;
    float GetTensorFlowProportionalOutput(bool suppressTwist) const override;
    bool IsDataNeeded(DataType type) const override;
    void Update(const std::vector<SncPackageData>& window) override;
    const std::vector<std::vector<float>>& GetTensorFlowOutputs() const override { return m_algorithmOutputs; }

protected:
    std::vector<std::vector<int>> GetTensorFlowInputDims() const override;
    void InitOutputParameters() override;
    std::string GetTensorFlowOutputString(unsigned index) override;
    void PushOutputs() override;
    float MapToScalar(const std::vector<float>& vote) override;
    PressOrRelease ComputePressOrReleaseByThreshold() override;

    void PrepareSnc(const std::vector<SncPackageData>& window);
    TensorFlowInputs GetTensorFlowInputFromSnc(int channel) const;
    TensorFlowOutputs GetTensorFlowOutputFromSnc(int output) const;
    // Processed output k: the unit direction of (a, b).
    void UpdateAlgorithmOutput(float a, float b, unsigned k);
};

} // namespace Tolva::Computation
