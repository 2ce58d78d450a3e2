#pragma once

// The algorithm of model PressureEvaluation: four neural clicker models over the
// raw-accelerometer, gyroscope and SNC windows. Their outputs form one output
// list; the recurrent model's press and release answers go to the clicker it was
// given (model AirMouse's).

#include <deque>
#include <map>

#include "Algorithm.h"
#include "NeuralClicker/ModelNeuralClickerAlgorithem.h"

namespace Tolva::Computation {

class Clicker;

class NeuralClickerAlgorithem : public Algorithm {
public:
    enum ModelType : int {
        RnnModel = 0,
        GyroModel = 1,
        SncModel = 2,
        TabStageModel = 3,
    };

    enum State : int {
        Idle = 0,
        Press = 1,
    };

    NeuralClickerAlgorithem(const std::string& modelPath, std::shared_ptr<Logger> logger,
                            std::shared_ptr<Clicker> clicker);

    void Init() override;
    std::string GetModelVersion() const override;
    float GetTensorFlowProportionalOutput(bool suppressTwist) const override;
    bool IsDataNeeded(DataType type) const override;

    // The update the pipeline uses.
    void Update(std::vector<ImuRawPackageData>&& accRaw) override;
    void Update(std::vector<SncPackageData>&& snc, std::vector<ImuRawPackageData>&& accRaw,
                std::vector<ImuRawPackageData>&& gyro) override;

    // The largest window any model takes of each stream.
    unsigned GetNumOfSncPackagesInWindow() const override;
    unsigned GetNumOfImuAccNormPackagesInWindow() const override;
    unsigned GetNumOfImuQuaternionPackagesInWindow() const override;
    unsigned GetNumOfImuAccRawPackagesInWindow() const override;
    unsigned GetNumOfImuGyroPackagesInWindow() const override;

    const std::vector<std::vector<float>>& GetTensorFlowInputs() const override { return m_inputs; }
    // After an update: every output vector of every model, models in key order.
    const std::vector<std::vector<float>>& GetTensorFlowOutputs() const override { return m_outputs; }

private:
    // Steps shared by both updates once the window models have run.
    void FinishUpdate();
    void ComputePressRelease();
    void UpdateState(State state);
    unsigned LargestWindow(unsigned (Algorithm::*windowLength)() const) const;

    // Starts released, so the first Press answer presses and a first Release
    // answer reports nothing.
    State m_state = Idle;

protected:
    std::map<ModelType, std::shared_ptr<ModelNeuralClickerAlgorithem>> m_models;

private:
    std::vector<std::vector<float>> m_inputs;
    std::vector<std::vector<float>> m_outputs;
    // Values 2 and 3 of the recurrent model's output, one pair per update, for the tap-stage model.
    std::deque<float> m_rnnOutputHistory;
    std::shared_ptr<Clicker> m_clicker;
};

} // namespace Tolva::Computation
