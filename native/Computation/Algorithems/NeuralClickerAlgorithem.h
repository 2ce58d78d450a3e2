#pragma once

// The algorithm of model PressureEvaluation: neural clicker models over the raw
// accelerometer, gyroscope and SNC windows, whose press and release decisions go
// to the clicker it was given.

#include "Algorithm.h"

namespace Tolva::Computation {

class Clicker;

class NeuralClickerAlgorithem : public Algorithm {
public:
    // The largest windows among its models (SNC, tap stage and gyroscope models).
    static constexpr unsigned NumOfSncPackagesInWindow = 17;
    static constexpr unsigned NumOfImuAccRawPackagesInWindow = 37;
    static constexpr unsigned NumOfImuGyroPackagesInWindow = 49;

    NeuralClickerAlgorithem(const std::string& modelPath, std::shared_ptr<Logger> logger,
                            std::shared_ptr<Clicker> clicker);

    void Init() override;
    std::string GetModelVersion() const override;
    float GetTensorFlowProportionalOutput(bool suppressTwist) const override;
    bool IsDataNeeded(DataType type) const override;

    unsigned GetNumOfSncPackagesInWindow() const override { return NumOfSncPackagesInWindow; }
    unsigned GetNumOfImuAccRawPackagesInWindow() const override { return NumOfImuAccRawPackagesInWindow; }
    unsigned GetNumOfImuGyroPackagesInWindow() const override { return NumOfImuGyroPackagesInWindow; }

    const std::vector<std::vector<float>>& GetTensorFlowInputs() const override { return m_inputs; }
    const std::vector<std::vector<float>>& GetTensorFlowOutputs() const override { return m_outputs; }

private:
    std::string m_modelPath;
    std::vector<std::vector<float>> m_inputs;
    std::vector<std::vector<float>> m_outputs;
    std::shared_ptr<Clicker> m_clicker;
};

} // namespace Tolva::Computation
