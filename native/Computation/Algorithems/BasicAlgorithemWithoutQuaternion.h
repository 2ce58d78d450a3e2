#pragma once

// The algorithm of models AirMouse, BasicWithoutQuaternion and Embedded: SNC and
// accelerometer-norm windows into the hand-interface model's inputs, nine named
// outputs.

#include "BasicAlgorithm.h"

namespace Tolva::Computation {

class BasicAlgorithemWithoutQuaternion : public BasicAlgorithm {
public:
    static constexpr unsigned NumOfSncPackagesInWindow = 16;
    static constexpr unsigned NumOfImuAccNormPackagesInWindow = 8;
    static constexpr unsigned NumOfImuQuaternionPackagesInWindow = 16;

    BasicAlgorithemWithoutQuaternion(const std::string& modelPath, std::shared_ptr<Logger> logger);

    void Init() override;
    std::string GetModelVersion() const override;
    float GetTensorFlowProportionalOutput(bool suppressTwist) const override;
    bool IsDataNeeded(DataType type) const override;

protected:
    std::vector<std::vector<int>> GetTensorFlowInputDims() const override;
    void InitOutputParameters() override;
    std::string GetTensorFlowOutputString(unsigned index) override;
};

} // namespace Tolva::Computation
