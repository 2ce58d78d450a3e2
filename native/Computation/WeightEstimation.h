#pragma once

// Learns to tell a fixed set of weights apart from recorded SNC signals and then
// reports a running estimate for each SNC window of model WeightEvaluation.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Algorithems/TrainingAlgorithem.h"
#include "DataRecorder.h"
#include "Logger.h"
#include "PackageData.h"
#include "SizedQueue.h"

namespace Tolva::Computation {

class WeightEstimation {
public:
    WeightEstimation(const std::string& modelPath, const std::string& writablePath, std::shared_ptr<Logger> logger,
                     std::shared_ptr<DataRecorder> dataRecorder);

    int GetNumOfWeights() { return m_numOfWeights; }
    // False for a weight outside 0..3 and when the recorder refuses to start;
    // the recordings of the weight are then left as they were.
    bool StartWeightEstimationRecording(int weight);
    // Keeps the samples of the running weight recording; without one, does nothing.
    void StopWeightEstimationRecording();
    float Train();
    // A window for which the run hook gives no estimate is skipped.
    void Compute(const std::vector<SncPackageData>& window);

    int m_numOfRandomWindowsPerWeight = 6;
    int m_numOfWeights = 4;
    int m_numOfSncPackagesInWindow = 24;
    int m_numOfSamplesInWindow = 648;
    std::shared_ptr<DataRecorder> m_dataRecorder;
    std::shared_ptr<Logger> m_logger;
    std::shared_ptr<TrainingAlgorithem> m_trainingAlgorithem;
    std::vector<std::vector<std::vector<float>>> m_signals;
    int m_currentWeight = -1;
    std::function<void(float)> m_onWeightReadyCallBack;
    SizedQueue<float, 10> m_lastOutputs;
    // True from a successful start to the next stop.
    bool m_isRecording = false;
    // The recorder's number of the weight recording started last.
    std::uint64_t m_recordingNumber = 0;

private:
    void GetRandomWindows(int weight, std::vector<std::vector<float>>& windows);
    int GetRandomNumber(int low, int high);
    bool IsWeight(int weight) const { return weight >= 0 && weight < m_numOfWeights; }
};

} // namespace Tolva::Computation
