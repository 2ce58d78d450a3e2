#pragma once

// Test seams for the neural clicker: probes open a model's protected parts and
// write its raw outputs the way a model engine would fill them during the
// (empty) evaluation hook; window builders make sample windows whose every value
// tells where it came from.

#include "Computation/Algorithems/NeuralClickerAlgorithem.h"
#include "Computation/Algorithems/NeuralClicker/GyroNeuralClickerAlgorithem.h"
#include "Computation/Algorithems/NeuralClicker/RnnNeuralClickerAlgorithem.h"
#include "Computation/Algorithems/NeuralClicker/SncNeuralClickerAlgorithem.h"
#include "Computation/Algorithems/NeuralClicker/TabStageAlgorithem.h"

#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tolva::Computation::Testing {

template <typename Model>
class ModelProbe : public Model {
public:
    ModelProbe(const std::string& folder, std::shared_ptr<Logger> logger) : Model(folder, std::move(logger)) {}

    using Model::ComputePressOrReleaseByThreshold;
    using Model::GetTensorFlowInputDims;
    using Model::GetTensorFlowOutputString;
    using Model::MapToScalar;
    using Model::m_outputsQueue;
    using Model::m_scalarsQueue;

    // The raw model outputs as the evaluation hook leaves them.
    const std::vector<std::vector<float>>& RawOutputs() const { return this->m_outputs; }
    void WriteRawOutput(std::size_t index, std::vector<float> values) { this->m_outputs.at(index) = std::move(values); }
};

// Raw output 0 of the recurrent model comes from `script`, one entry per window;
// with the script used up the outputs stay as they are.
class RnnProbe : public ModelProbe<RnnNeuralClickerAlgorithem> {
public:
    using ModelProbe::ModelProbe;
    using RnnNeuralClickerAlgorithem::ComputePressOrRelease;
    using RnnNeuralClickerAlgorithem::ComputeRegion;
    using RnnNeuralClickerAlgorithem::Update;

    void Update(std::vector<ImuRawPackageData>&& window) override
    {
        if (!script.empty()) {
            WriteRawOutput(0, std::move(script.front()));
            script.pop_front();
        }
        RnnNeuralClickerAlgorithem::Update(std::move(window));
    }

    std::deque<std::vector<float>> script;
};

using GyroProbe = ModelProbe<GyroNeuralClickerAlgorithem>;
using SncProbe = ModelProbe<SncNeuralClickerAlgorithem>;
using TabStageProbe = ModelProbe<TabStageAlgorithem>;

// The model-2 algorithm with a probe in place of each of its models.
class ProbedNeuralClicker : public NeuralClickerAlgorithem {
public:
    ProbedNeuralClicker(const std::string& folder, std::shared_ptr<Logger> logger, std::shared_ptr<Clicker> clicker)
        : NeuralClickerAlgorithem(folder, logger, std::move(clicker)),
          rnn(std::make_shared<RnnProbe>(folder, logger)),
          gyro(std::make_shared<GyroProbe>(folder, logger)),
          snc(std::make_shared<SncProbe>(folder, logger)),
          tabStage(std::make_shared<TabStageProbe>(folder, logger))
    {
        m_models[RnnModel] = rnn;
        m_models[GyroModel] = gyro;
        m_models[SncModel] = snc;
        m_models[TabStageModel] = tabStage;
    }

    std::shared_ptr<RnnProbe> rnn;
    std::shared_ptr<GyroProbe> gyro;
    std::shared_ptr<SncProbe> snc;
    std::shared_ptr<TabStageProbe> tabStage;
};

// Puts a probe in place of the recurrent model of a neural clicker built
// elsewhere (the pipeline's own), initialised like the model it replaces.
inline std::shared_ptr<RnnProbe> ProbeRecurrentModel(NeuralClickerAlgorithem& algorithm, const std::string& folder,
                                                     std::shared_ptr<Logger> logger)
{
    struct Models : NeuralClickerAlgorithem {
        using NeuralClickerAlgorithem::m_models;
    };
    auto probe = std::make_shared<RnnProbe>(folder, std::move(logger));
    probe->Init();
    (algorithm.*(&Models::m_models))[NeuralClickerAlgorithem::RnnModel] = probe;
    return probe;
}

// Sample number n of an inertial window (package p, sample s: n = 8p + s) has
// x = 10000 + n, y = 20000 + n, z = 30000 + n.
inline float ImuValue(int axis, int sampleNumber)
{
    return static_cast<float>((axis + 1) * 10000 + sampleNumber);
}

inline std::vector<ImuRawPackageData> NumberedImuWindow(PackageType type, int packages)
{
    std::vector<ImuRawPackageData> window;
    for (int p = 0; p < packages; ++p) {
        ImuRawPackageData package(type, 0.0f);
        for (int s = 0; s < static_cast<int>(ImuRawPackageData::NumSamples); ++s) {
            for (int axis = 0; axis < 3; ++axis) {
                package.samples[s][axis] = ImuValue(axis, 8 * p + s);
            }
        }
        window.push_back(std::move(package));
    }
    return window;
}

// Sample i of SNC package p on channel c: (c + 1) * 10000 + 18p + i.
inline float SncValue(int channel, int sampleNumber)
{
    return static_cast<float>((channel + 1) * 10000 + sampleNumber);
}

inline std::vector<SncPackageData> NumberedSncWindow(int packages, int firstPackage = 0)
{
    std::vector<SncPackageData> window;
    for (int p = firstPackage; p < firstPackage + packages; ++p) {
        SncPackageData package;
        for (int c = 0; c < 3; ++c) {
            for (int i = 0; i < 18; ++i) {
                package.channels[c].push_back(SncValue(c, 18 * p + i));
            }
        }
        window.push_back(std::move(package));
    }
    return window;
}

// A unit direction at `angle` radians, as the test's own double computation.
inline std::vector<float> Direction(double angle)
{
    return {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
}

// A logger that keeps its lines out of standard output, collecting them in `texts` when given.
inline std::shared_ptr<Logger> QuietLogger(std::vector<std::string>* texts = nullptr,
                                           Logger::Severity threshold = Logger::Error)
{
    auto logger = std::make_shared<Logger>("test", threshold);
    logger->SetSink([texts](const std::string& text) {
        if (texts) {
            texts->push_back(text);
        }
    });
    return logger;
}

// A direction the recurrent model sorts into `region`.
inline std::vector<float> RegionDirection(unsigned region)
{
    switch (region) {
    case 1:
        return {0.0f, -1.0f};
    case 2:
        return {1.0f, 0.0f};
    case 3:
        return {0.0f, 1.0f};
    default:
        return {-1.0f, 0.0f};
    }
}

} // namespace Tolva::Computation::Testing
