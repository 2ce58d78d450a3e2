#pragma once

// The recurrent clicker model on the raw-accelerometer window. Its answer moves
// the button: press when its output direction has turned from the lower sector
// into the middle one over the last three windows.

#include "ModelNeuralClickerAlgorithem.h"

namespace Tolva::Computation {

class RnnNeuralClickerAlgorithem : public ModelNeuralClickerAlgorithem {
public:
    RnnNeuralClickerAlgorithem(const std::string& modelFolder, std::shared_ptr<Logger> logger);

    std::string GetModelVersion() const override;
    float GetTensorFlowProportionalOutput(bool suppressTwist) const override;
    bool IsDataNeeded(DataType type) const override;
    void Update(std::vector<ImuRawPackageData>&& window) override;

protected:
    std::vector<std::vector<int>> GetTensorFlowInputDims() const override;
    void InitOutputParameters() override;
    std::string GetTensorFlowOutputString(unsigned index) override;
    void PushOutputs() override;
    float MapToScalar(const std::vector<float>& vote) override;
    PressOrRelease ComputePressOrReleaseByThreshold() override;
    PressOrRelease ComputePressOrRelease() override;

    // Processed output 0: the unit direction of (a, b), then a and b themselves.
    void UpdateAlgorithmOutput(float a, float b);
    // 1 lower, 2 middle, 3 upper sector of the direction's angle; 0 elsewhere and for NaN.
    unsigned ComputeRegion(const std::vector<float>& direction);
    PressOrRelease RotationalHeuristic(const std::vector<unsigned>& regions);
    bool isSorted(const std::vector<unsigned>& regions);

    std::vector<unsigned> m_regions = std::vector<unsigned>(3);
};

} // namespace Tolva::Computation
