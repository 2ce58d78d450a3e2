#include "WeightEstimation.h"

#include <algorithm>
#include <map>
#include <random>

namespace Tolva::Computation {

namespace {
constexpr int kNumOfChannels = 3;
constexpr int kTrainingRounds = 10;
const RecordingDataType kChannelTypes[kNumOfChannels] = {RecordingDataType::Snc1, RecordingDataType::Snc2,
                                                         RecordingDataType::Snc3};
} // namespace

WeightEstimation::WeightEstimation(const std::string& modelPath, const std::string& writablePath,
                                   std::shared_ptr<Logger> logger, std::shared_ptr<DataRecorder> dataRecorder)
    : m_dataRecorder(std::move(dataRecorder)),
      m_logger(std::move(logger)),
      m_trainingAlgorithem(std::make_shared<TrainingAlgorithem>(modelPath, writablePath, m_logger,
                                                                static_cast<unsigned>(m_numOfSncPackagesInWindow))),
      m_signals(kNumOfChannels, std::vector<std::vector<float>>(static_cast<size_t>(m_numOfWeights)))
{
}

bool WeightEstimation::StartWeightEstimationRecording(int weight)
{
    // Recordings are kept per weight index; an index outside 0..3 has no place to go.
    if (!IsWeight(weight)) {
        ErrorMessage(m_logger) << "Wrong weight index : " << weight;
        return false;
    }
    // A start the recorder refuses (disabled, or a recording of the host's own
    // running) changes nothing here, so no later stop can end the host's recording.
    if (!m_dataRecorder->StartRecording("NeverMind", {kChannelTypes[0], kChannelTypes[1], kChannelTypes[2]}, 0)) {
        return false;
    }
    m_recordingNumber = m_dataRecorder->GetRecordingNumber();
    m_currentWeight = weight;
    for (int c = 0; c < kNumOfChannels; ++c) {
        m_signals[c][static_cast<size_t>(weight)].clear();
    }
    m_isRecording = true;
    return true;
}

void WeightEstimation::StopWeightEstimationRecording()
{
    // Only a running weight recording has samples to keep: a second stop would
    // add the same samples again.
    if (!m_isRecording) {
        return;
    }
    // The host may have stopped the weight recording and started one of its own:
    // those samples are not this weight's, and that recording is not ours to end.
    if (!m_dataRecorder->IsRunning(m_recordingNumber)) {
        m_isRecording = false;
        ErrorMessage(m_logger) << "Weight estimation recording was stopped elsewhere; nothing added";
        return;
    }
    // A disabled recorder refuses every stop: the recording stays ours to stop once
    // recording is enabled again.
    if (!m_dataRecorder->IsEnabled()) {
        ErrorMessage(m_logger) << "Weight estimation recording not stopped: recording is disabled";
        return;
    }
    m_isRecording = false;
    std::vector<float> copies[kNumOfChannels];
    for (int c = 0; c < kNumOfChannels; ++c) {
        copies[c] = m_dataRecorder->GetSignals(kChannelTypes[c]);
    }
    ErrorMessage(m_logger) << "";
    ErrorMessage(m_logger) << "SNC1 : " << copies[0].size();
    ErrorMessage(m_logger) << "SNC2 : " << copies[1].size();
    ErrorMessage(m_logger) << "SNC3 : " << copies[2].size();
    for (int c = 0; c < kNumOfChannels; ++c) {
        std::vector<float>& recording = m_signals[c][static_cast<size_t>(m_currentWeight)];
        recording.insert(recording.end(), copies[c].begin(), copies[c].end());
        ErrorMessage(m_logger) << "SNC : " << c << " m_signals[" << c << "][" << m_currentWeight
                               << "] size = " << recording.size();
    }
    m_dataRecorder->StopRecording();
}

float WeightEstimation::Train()
{
    for (int c = 0; c < kNumOfChannels; ++c) {
        for (int w = 0; w < m_numOfWeights; ++w) {
            if (static_cast<int>(m_signals[c][static_cast<size_t>(w)].size()) < m_numOfSamplesInWindow) {
                ErrorMessage(m_logger) << "Record is too short on weight : " << w;
                return -1.0f;
            }
        }
    }
    std::vector<std::vector<float>> windows(kNumOfChannels);
    for (int w = 0; w < m_numOfWeights; ++w) {
        for (int i = 0; i < m_numOfRandomWindowsPerWeight; ++i) {
            GetRandomWindows(w, windows);
        }
    }
    ErrorMessage(m_logger) << "SNC1 : " << windows[0].size();
    ErrorMessage(m_logger) << "SNC2 : " << windows[1].size();
    ErrorMessage(m_logger) << "SNC3 : " << windows[2].size();
    ErrorMessage(m_logger) << "";
    ErrorMessage(m_logger) << "";

    std::map<std::string, std::vector<float>> inputs;
    inputs["snc1"] = windows[0];
    inputs["snc2"] = windows[1];
    inputs["snc3"] = windows[2];
    std::vector<float>& labels = inputs["y"];
    for (int w = 0; w < m_numOfWeights; ++w) {
        labels.insert(labels.end(), static_cast<size_t>(m_numOfRandomWindowsPerWeight), static_cast<float>(w));
    }
    const int numOfWindows = m_numOfRandomWindowsPerWeight * m_numOfWeights;
    float result = 0.0f;
    for (int round = 0; round < kTrainingRounds; ++round) {
        std::map<std::string, std::vector<int>> shapes;
        shapes["snc1"] = {numOfWindows, m_numOfSamplesInWindow};
        shapes["snc2"] = {numOfWindows, m_numOfSamplesInWindow};
        shapes["snc3"] = {numOfWindows, m_numOfSamplesInWindow};
        shapes["y"] = {numOfWindows, 1};
        m_trainingAlgorithem->Train(inputs, shapes, result);
    }
    return result;
}

void WeightEstimation::Compute(const std::vector<SncPackageData>& window)
{
    std::map<std::string, std::vector<float>> inputs;
    std::map<std::string, std::vector<int>> shapes;
    for (int c = 0; c < kNumOfChannels; ++c) {
        const std::string key = "snc_" + std::to_string(c + 1);
        std::vector<float>& values = inputs[key];
        for (const SncPackageData& package : window) {
            values.insert(values.end(), package.channels[static_cast<size_t>(c)].begin(),
                          package.channels[static_cast<size_t>(c)].end());
        }
        // The real length: a fixed 648 (24 packages of 27 samples, 24-bit) would send
        // an engine reading past a window of 16-bit packages (432) or of another length.
        shapes[key] = {1, static_cast<int>(values.size())};
    }
    std::map<std::string, std::vector<float>> outputs;
    outputs["out"] = {};
    m_trainingAlgorithem->Run(inputs, shapes, outputs);
    const std::vector<float>& out = outputs["out"];
    // Without a model behind the run hook there is no estimate to average.
    if (out.empty()) {
        return;
    }
    m_lastOutputs.Push(out.front());
    float sum = 0.0f;
    for (float value : m_lastOutputs.m_queue) {
        sum += value;
    }
    const float mean = sum / static_cast<float>(m_lastOutputs.m_queue.size());
    ErrorMessage(m_logger) << "Out : " << mean;
    if (m_onWeightReadyCallBack) {
        m_onWeightReadyCallBack(mean);
    }
}

void WeightEstimation::GetRandomWindows(int weight, std::vector<std::vector<float>>& windows)
{
    const std::vector<float>& first = m_signals[0][static_cast<size_t>(weight)];
    const int n = static_cast<int>(first.size());
    const int start = GetRandomNumber(0, n - m_numOfSamplesInWindow);
    ErrorMessage(m_logger) << "Random For Weight[" << weight << "] - " << start;
    ErrorMessage(m_logger) << "Size For Weight : " << n;
    ErrorMessage(m_logger) << "";
    for (int c = 0; c < kNumOfChannels; ++c) {
        const std::vector<float>& recording = m_signals[c][static_cast<size_t>(weight)];
        // The channels of one recording normally have equal lengths; never read past a shorter one.
        const size_t begin = std::min(static_cast<size_t>(start), recording.size());
        const size_t end = std::min(begin + static_cast<size_t>(m_numOfSamplesInWindow), recording.size());
        windows[c].insert(windows[c].end(), recording.begin() + static_cast<std::ptrdiff_t>(begin),
                          recording.begin() + static_cast<std::ptrdiff_t>(end));
    }
}

int WeightEstimation::GetRandomNumber(int low, int high)
{
#ifdef _WIN32
    // Windows has no /dev/urandom, and the token throws there; the default device
    // draws from the system's generator instead.
    std::random_device device;
#else
    std::random_device device("/dev/urandom");
#endif
    std::mt19937 generator(device());
    std::uniform_int_distribution<int> distribution(low, high);
    return distribution(generator);
}

} // namespace Tolva::Computation
