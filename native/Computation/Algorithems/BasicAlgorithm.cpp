/*
 * Stores a model path and five window lengths, and fills the model's input side. InitTensorFlow
 * sizes the input list from the subclass's dimensions and then lets the subclass set up its
 * outputs. The Flat helpers append package samples to per-channel or per-axis buffers. Both
 * evaluation bodies are empty, so outputs keep whatever InitOutputParameters gave them.
 */
#include "BasicAlgorithm.h"

namespace Tolva::Computation {

BasicAlgorithm::BasicAlgorithm(const std::string& modelPath, unsigned numOfSnc, unsigned numOfImuAccNorm,
                               unsigned numOfImuQuaternion, unsigned numOfImuAccRaw, unsigned numOfImuGyro,
                               unsigned first, unsigned second, std::shared_ptr<Logger> logger)
    : Algorithm(std::move(logger)),
      m_modelPath(modelPath),
      m_numOfSncPackagesInWindow(numOfSnc),
      m_numOfImuAccNormPackagesInWindow(numOfImuAccNorm),
      m_numOfImuQuaternionPackagesInWindow(numOfImuQuaternion),
      m_numOfImuAccRawPackagesInWindow(numOfImuAccRaw),
      m_numOfImuGyroPackagesInWindow(numOfImuGyro),
      m_first(first),
      m_second(second)
{
}

void BasicAlgorithm::ComputeTensorFlow() {}

void BasicAlgorithm::RunTensorFlowLight(const std::vector<std::vector<float>>&, std::vector<std::vector<float>>&) {}

// Writes each buffer as a header line followed by its values, comma-terminated. The header says
// "Snc" for every buffer, whatever it holds.
void BasicAlgorithm::PrintBuffer(const std::vector<std::vector<float>>& buffers, std::ofstream& out) const
{
    for (size_t i = 0; i < buffers.size(); ++i) {
        out << "\n Snc:" << i << ", size:" << buffers[i].size() << "\n";
        for (float value : buffers[i]) {
            out << value << ",";
        }
    }
}

void BasicAlgorithm::InitTensorFlow()
{
    const std::vector<std::vector<int>> dims = GetTensorFlowInputDims();
    // Only the number of dimension entries is used. The buffers themselves stay empty until
    // flattening appends to them.
    m_inputs.resize(dims.size());
    ErrorMessage(m_logger) << "InitTensorFlowLight " << m_modelPath;
    // InitOutputParameters runs last, after the input list is sized.
    InitOutputParameters();
}

// out needs at least NumChannels buffers, since indexing is unchecked. Values are appended without
// clearing, so a caller that reuses buffers must clear them between windows.
void BasicAlgorithm::FlatSncValues(const std::vector<SncPackageData>& packages, std::vector<std::vector<float>>& out)
{
    for (const SncPackageData& package : packages) {
        for (size_t c = 0; c < SncPackageData::NumChannels; ++c) {
            out[c].insert(out[c].end(), package.channels[c].begin(), package.channels[c].end());
        }
    }
}

void BasicAlgorithm::FlatImuRawValues(const std::vector<ImuRawPackageData>& packages,
                                      std::vector<std::vector<float>>& out)
{
    for (const ImuRawPackageData& package : packages) {
        for (const std::vector<float>& sample : package.samples) {
            // Axes beyond the third are dropped, and a short sample adds only the axes it has. For
            // example, a 2-value sample adds nothing to out[2].
            for (size_t axis = 0; axis < sample.size() && axis < 3; ++axis) {
                out[axis].push_back(sample[axis]);
            }
        }
    }
}

} // namespace Tolva::Computation
