#pragma once

// The model stage of weight estimation: SNC windows only; names its model file and
// creates an empty weights file in the writable folder when none is there. The
// training and run hooks are where an inference engine plugs in.

#include <map>

#include "Algorithm.h"

namespace Tolva::Computation {

class TrainingAlgorithem : public Algorithm {
public:
    TrainingAlgorithem(const std::string& modelPath, const std::string& writablePath, std::shared_ptr<Logger> logger,
                       unsigned int numOfSncPackagesInWindow);
    ~TrainingAlgorithem() override;

    void Init() override;
    std::string GetModelVersion() const override;
    float GetTensorFlowProportionalOutput(bool suppressTwist) const override;
    bool IsDataNeeded(DataType type) const override;
    void Update(const std::vector<SncPackageData>& snc) override;
    unsigned GetNumOfSncPackagesInWindow() const override { return m_numOfSncPackagesInWindow; }
    const std::vector<std::vector<float>>& GetTensorFlowInputs() const override { return m_inputs; }
    const std::vector<std::vector<float>>& GetTensorFlowOutputs() const override { return m_outputs; }

    // The training and run hooks, empty: no engine is built in. Virtual so that
    // an engine (or a test) can stand behind them; an engine leaves its estimate
    // as the first value of outputs "out".
    virtual void Train(const std::map<std::string, std::vector<float>>& inputs,
                       const std::map<std::string, std::vector<int>>& shapes, float& result);
    virtual void Run(const std::map<std::string, std::vector<float>>& inputs,
                     const std::map<std::string, std::vector<int>>& shapes,
                     std::map<std::string, std::vector<float>>& outputs);

    const std::string& GetModelFilePath() const { return m_modelFilePath; }
    const std::string& GetWeightsFilePath() const { return m_weightsFilePath; }

protected:
    void InitTensorFlow();

private:
    unsigned int m_numOfSncPackagesInWindow;
    std::string m_modelFilePath;
    std::string m_weightsFilePath;
    std::vector<std::vector<float>> m_inputs;
    std::vector<std::vector<float>> m_outputs;
};

} // namespace Tolva::Computation
