/*
 * Supplies the shared machinery of the clicker models: helpers that load sensor windows into model
 * inputs and turn raw output pairs into unit directions, and a two-stage decision that subclasses
 * shape through PushOutputs, MapToScalar and ComputePressOrReleaseByThreshold. Each decision call
 * first pushes one output vector into a three-slot queue. Once that queue is full, the majority
 * vote of its vectors is mapped to a scalar and pushed into a five-slot queue. Only a full scalar
 * queue reaches the threshold step. The queues persist across calls, so an answer depends on the
 * history of calls and not just the latest window.
 */
#include "ModelNeuralClickerAlgorithem.h"

#include <cmath>

#include "Mathematics/Vectors/MajorityVote.h"

namespace Tolva::Computation {

ModelNeuralClickerAlgorithem::ModelNeuralClickerAlgorithem(const std::string& modelPath, unsigned numOfSnc,
                                                           unsigned numOfImuAccNorm, unsigned numOfImuQuaternion,
                                                           unsigned numOfImuAccRaw, unsigned numOfImuGyro,
                                                           unsigned first, unsigned second,
                                                           std::shared_ptr<Logger> logger)
    : BasicAlgorithm(modelPath, numOfSnc, numOfImuAccNorm, numOfImuQuaternion, numOfImuAccRaw, numOfImuGyro, first,
                     second, std::move(logger))
{
}

void ModelNeuralClickerAlgorithem::Init()
{
    InitTensorFlow();
}

// Adds nothing, so a model that keeps this version never fills the output queue, and
// ComputePressOrRelease always answers Undecided for it.
void ModelNeuralClickerAlgorithem::PushOutputs() {}

float ModelNeuralClickerAlgorithem::MapToScalar(const std::vector<float>&)
{
    return 0.0f;
}

ModelNeuralClickerAlgorithem::PressOrRelease ModelNeuralClickerAlgorithem::ComputePressOrReleaseByThreshold()
{
    return Undecided;
}

ModelNeuralClickerAlgorithem::PressOrRelease ModelNeuralClickerAlgorithem::ComputePressOrRelease()
{
    PushOutputs();
    // Example: with one vector pushed per call, the third call is the first to vote; if every vote
    // has two or more values, the scalar queue holds five on the seventh call, the first that can
    // answer other than Undecided.
    if (m_outputsQueue.m_queue.size() != 3) {
        return Undecided;
    }
    const std::vector<float> vote = ComputeMajorityVote(m_outputsQueue.m_queue);
    // No pair agreed (NaN directions): nothing to map, and no scalar is made up.
    if (vote.size() < 2) {
        return Undecided;
    }
    m_scalarsQueue.Push(MapToScalar(vote));
    if (m_scalarsQueue.m_queue.size() == 5) {
        return ComputePressOrReleaseByThreshold();
    }
    return Undecided;
}

bool ModelNeuralClickerAlgorithem::GetRawOutputPair(std::size_t index, float& a, float& b) const
{
    // An out-of-range index or a short output leaves a and b untouched, which is why callers start
    // them at zero.
    if (index >= m_outputs.size() || m_outputs[index].size() < 2) {
        return false;
    }
    a = m_outputs[index][0];
    b = m_outputs[index][1];
    return true;
}

void ModelNeuralClickerAlgorithem::WriteDirection(float a, float b, std::vector<float>& out)
{
    // Example: (3, 4) gives n = 5 and the direction (0.6, 0.8). A NaN input makes n NaN, which
    // does not compare equal to zero, so NaN is written.
    const float n = std::sqrt(a * a + b * b);
    if (n == 0.0f) {
        return;
    }
    out[0] = a / n;
    out[1] = b / n;
}

void ModelNeuralClickerAlgorithem::ClearInputs(std::size_t count)
{
    // Grows only: input vectors beyond count are kept and emptied too, never removed.
    if (m_inputs.size() < count) {
        m_inputs.resize(count);
    }
    for (std::vector<float>& input : m_inputs) {
        input.clear();
    }
}

unsigned ModelNeuralClickerAlgorithem::GetTensorFlowInputFromImu(int axis)
{
    switch (axis) {
    case 1:
        return 0;
    case 2:
        return 1;
    default:
        return 2;
    }
}

void ModelNeuralClickerAlgorithem::PrepareImuRaw(const std::vector<ImuRawPackageData>& window, unsigned skip)
{
    ClearInputs(ImuRawPackageData::NumAxes);
    std::size_t sampleNumber = 0;
    for (const ImuRawPackageData& package : window) {
        for (const std::vector<float>& sample : package.samples) {
            // sampleNumber counts every sample, short ones included, so skip refers to positions
            // in the window rather than to usable samples. Example: 37 packages of 8 full samples
            // with skip 4 give 292 values per input.
            if (sampleNumber >= skip && sample.size() >= ImuRawPackageData::NumAxes) {
                for (int axis = 0; axis < static_cast<int>(ImuRawPackageData::NumAxes); ++axis) {
                    m_inputs[GetTensorFlowInputFromImu(axis)].push_back(sample[axis]);
                }
            }
            ++sampleNumber;
        }
    }
}

ModelNeuralClickerAlgorithem::PressOrRelease ModelNeuralClickerAlgorithem::ThresholdScalarSum() const
{
    float sum = 0.0f;
    for (float value : m_scalarsQueue.m_queue) {
        sum += value;
    }
    // Example: scalars 1, 1, 0.5, 0, 0 sum to 2.5 and press; a sum of exactly 2 or exactly 0 stays
    // Undecided.
    if (sum > 2.0f) {
        return Press;
    }
    if (sum < 0.0f) {
        return Release;
    }
    return Undecided;
}

} // namespace Tolva::Computation
