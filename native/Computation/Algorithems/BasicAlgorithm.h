/*
 * Declares the model-backed layer between Algorithm and the concrete models. The constructor fixes
 * the model path and five window lengths, and the getters answer straight from those fields.
 * Subclasses fill in three pure hooks: input dimensions, output setup and output text.
 * InitTensorFlow calls the first two, while the flatten helpers give subclasses a common way to
 * lay windows into per-channel input buffers.
 */
#pragma once

// What every model-backed algorithm shares: its model file, the five window
// lengths, the model's input and output buffers and the evaluation hooks. No
// model is evaluated: each output stays an empty vector.

#include <fstream>

#include "Algorithm.h"

namespace Tolva::Computation {

class BasicAlgorithm : public Algorithm {
public:
    BasicAlgorithm(const std::string& modelPath, unsigned numOfSnc, unsigned numOfImuAccNorm,
                   unsigned numOfImuQuaternion, unsigned numOfImuAccRaw, unsigned numOfImuGyro, unsigned first,
                   unsigned second, std::shared_ptr<Logger> logger);

    // Each window getter returns the value passed to the constructor, unchanged.
    unsigned GetNumOfSncPackagesInWindow() const override { return m_numOfSncPackagesInWindow; }
    unsigned GetNumOfImuAccNormPackagesInWindow() const override { return m_numOfImuAccNormPackagesInWindow; }
    unsigned GetNumOfImuQuaternionPackagesInWindow() const override { return m_numOfImuQuaternionPackagesInWindow; }
    unsigned GetNumOfImuAccRawPackagesInWindow() const override { return m_numOfImuAccRawPackagesInWindow; }
    unsigned GetNumOfImuGyroPackagesInWindow() const override { return m_numOfImuGyroPackagesInWindow; }

    // These return references to members, valid while the algorithm lives. Their contents change
    // when InitTensorFlow or the flatten helpers run.
    const std::vector<std::vector<float>>& GetTensorFlowInputs() const override { return m_inputs; }
    const std::vector<std::vector<float>>& GetTensorFlowOutputs() const override { return m_outputs; }

    // The model-evaluation hooks; a model engine plugs in here.
    void ComputeTensorFlow();
    // Reads inputs and is meant to write outputs, but its body here is empty and leaves outputs
    // untouched.
    void RunTensorFlowLight(const std::vector<std::vector<float>>& inputs, std::vector<std::vector<float>>& outputs);

    void PrintBuffer(const std::vector<std::vector<float>>& buffers, std::ofstream& out) const;

    // Returns the full path as built by the subclass, folder plus file name.
    const std::string& GetModelPath() const { return m_modelPath; }

protected:
    // Returns one entry per input buffer; InitTensorFlow uses only how many entries there are.
    virtual std::vector<std::vector<int>> GetTensorFlowInputDims() const = 0;
    // Called at the end of InitTensorFlow to give m_outputs its shape. For example, the gyroscope
    // clicker makes two empty vectors.
    virtual void InitOutputParameters() = 0;
    virtual std::string GetTensorFlowOutputString(unsigned index) = 0;

    void InitTensorFlow();
    void FlatSncValues(const std::vector<SncPackageData>& packages, std::vector<std::vector<float>>& out);
    void FlatImuRawValues(const std::vector<ImuRawPackageData>& packages, std::vector<std::vector<float>>& out);

    std::string m_modelPath;
    unsigned m_numOfSncPackagesInWindow;
    unsigned m_numOfImuAccNormPackagesInWindow;
    unsigned m_numOfImuQuaternionPackagesInWindow;
    unsigned m_numOfImuAccRawPackagesInWindow;
    unsigned m_numOfImuGyroPackagesInWindow;
    // Holds one buffer per model input; the Flat helpers append to these.
    std::vector<std::vector<float>> m_inputs;
    std::vector<std::vector<float>> m_outputs;
    unsigned m_first;
    unsigned m_second;
};

} // namespace Tolva::Computation
