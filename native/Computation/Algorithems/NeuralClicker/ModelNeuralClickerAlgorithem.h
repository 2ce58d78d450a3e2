#pragma once

// The common base of the neural clicker models: their processed outputs, the last
// three output vectors and the last five scalars, and the generic press-or-release
// decision (vote over the vectors, map the vote to a scalar, threshold the sum).

#include <cstddef>

#include "Algorithems/BasicAlgorithm.h"
#include "SizedQueue.h"

namespace Tolva::Computation {

class ModelNeuralClickerAlgorithem : public BasicAlgorithm {
public:
    enum PressOrRelease : int {
        Undecided = 0,
        Press = 1,
        Release = 2,
    };

    ModelNeuralClickerAlgorithem(const std::string& modelPath, unsigned numOfSnc, unsigned numOfImuAccNorm,
                                 unsigned numOfImuQuaternion, unsigned numOfImuAccRaw, unsigned numOfImuGyro,
                                 unsigned first, unsigned second, std::shared_ptr<Logger> logger);

    void Init() override;
    const std::vector<std::vector<float>>& GetTensorFlowOutputs() const override { return m_algorithmOutputs; }

protected:
    virtual void PushOutputs();
    virtual float MapToScalar(const std::vector<float>& vote);
    virtual PressOrRelease ComputePressOrReleaseByThreshold();

public:
    virtual PressOrRelease ComputePressOrRelease();

protected:
    // The first two values of raw output `index`; false while the model has
    // written fewer (no model is evaluated, so in production always false).
    bool GetRawOutputPair(std::size_t index, float& a, float& b) const;
    // Writes the unit direction of (a, b) into out[0] and out[1]. A zero vector
    // has no direction, so the last one stands instead of 0 / 0.
    static void WriteDirection(float a, float b, std::vector<float>& out);
    // Makes sure the update has `count` input vectors to fill, then empties them.
    void ClearInputs(std::size_t count);
    // Input index of an inertial axis: y to input 0, z to 1, x (and any other) to 2.
    static unsigned GetTensorFlowInputFromImu(int axis);
    // Empties the three inputs and fills them axis by axis from the window's scaled
    // samples, leaving out the window's first `skip` samples.
    void PrepareImuRaw(const std::vector<ImuRawPackageData>& window, unsigned skip);
    // Press above 2, release below 0, undecided otherwise (NaN too), on the sum of
    // the held scalars.
    PressOrRelease ThresholdScalarSum() const;

    SizedQueue<std::vector<float>, 3> m_outputsQueue;
    SizedQueue<float, 5> m_scalarsQueue;
    std::vector<std::vector<float>> m_algorithmOutputs;
};

} // namespace Tolva::Computation
