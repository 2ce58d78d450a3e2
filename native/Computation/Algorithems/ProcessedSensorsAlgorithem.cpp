/*
 * Builds the three inputs of a sensor model and evaluates it: scattering features of each SNC
 * channel, the flattened accelerometer-norm values after a skip, and a zero-filled quaternion
 * input of a computed length. Init must run first, because it sets the resized quaternion count
 * that both the input dimensions and the zero fill depend on. Each Update empties the inputs,
 * refills them in a fixed order and calls ComputeTensorFlow. The proportional output is read back
 * from the output list, with zero for any missing value.
 */
#include "ProcessedSensorsAlgorithem.h"

namespace Tolva::Computation {

namespace {
// Every accelerometer-norm package carries eight values.
constexpr unsigned kValuesPerNormPackage = 8;
// Each quaternion sample of the resized input has three components.
constexpr unsigned kQuaternionComponents = 3;
} // namespace

ProcessedSensorsAlgorithem::ProcessedSensorsAlgorithem(const std::string& modelPath, unsigned numOfSnc,
                                                       unsigned numOfImuAccNorm, unsigned numOfImuQuaternion,
                                                       unsigned numOfImuAccRaw, unsigned numOfImuGyro,
                                                       unsigned imuQuaternionResizeMargin, unsigned imuAccNormSkip,
                                                       unsigned first, unsigned second, std::shared_ptr<Logger> logger)
    : BasicAlgorithm(modelPath, numOfSnc, numOfImuAccNorm, numOfImuQuaternion, numOfImuAccRaw, numOfImuGyro, first,
                     second, std::move(logger)),
      m_imuQuaternionResizeMargin(imuQuaternionResizeMargin),
      m_imuAccNormSkip(imuAccNormSkip),
      m_channels(SncPackageData::NumChannels),
      m_channelFeatures(ScatteringTransform::NumOfFeatures)
{
}

void ProcessedSensorsAlgorithem::Init()
{
    InitNumOfSamplesImuQuaternionResized();
    InitTensorFlow();
}

void ProcessedSensorsAlgorithem::InitNumOfSamplesImuQuaternionResized()
{
    // Unsigned arithmetic with truncating division: with 10 quaternion packages, a margin of 3 and
    // a skip of 4, the count is (40 + 1 - 7) / 2 = 17. The margin plus the skip must not exceed
    // four times the package count plus 1, or the subtraction wraps.
    m_numOfSamplesImuQuaternionResized =
        (4 * m_numOfImuQuaternionPackagesInWindow + 1 - (m_imuQuaternionResizeMargin + m_imuAccNormSkip)) / 2;
}

float ProcessedSensorsAlgorithem::GetTensorFlowProportionalOutput(bool suppressTwist) const
{
    // No model fills the outputs, so this meets empty outputs on every call.
    auto first = [this](unsigned index) {
        // Missing outputs read as 0, so an absent twist leaves the proportional value unchanged.
        return index < m_outputs.size() && !m_outputs[index].empty() ? m_outputs[index].front() : 0.0f;
    };
    const float proportional = first(ProportionalOutput);
    // Example: proportional 0.8 and twist 0.25 give 0.8 x 0.75 = 0.6 when twist is suppressed.
    return suppressTwist ? proportional * (1.0f - first(TwistOutput)) : proportional;
}

bool ProcessedSensorsAlgorithem::IsDataNeeded(DataType type) const
{
    return type == DataType::Snc || type == DataType::ImuAccNorm || type == DataType::ImuQuaternion;
}

void ProcessedSensorsAlgorithem::Update(const std::vector<SncPackageData>& snc, const std::vector<ImuNormPackageData>& norm)
{
    // Cleared, not released: the inputs keep their storage from one window to the next.
    if (m_inputs.size() < NumOfInputs) {
        m_inputs.resize(NumOfInputs);
    }
    for (std::vector<float>& input : m_inputs) {
        input.clear();
    }
    // Order matters: input 0 gets the SNC features and input 1 the norm values, both appended, and
    // input 2 is overwritten with zeros.
    PrepareSnc(snc);
    PrepareImuNorm(norm);
    PreprareImuQuaternionWithZeros();
    ComputeTensorFlow();
}

void ProcessedSensorsAlgorithem::PrepareSnc(const std::vector<SncPackageData>& snc)
{
    // m_channels is reused across windows; FlatSncValues fills the emptied channels.
    for (std::vector<float>& channel : m_channels) {
        channel.clear();
    }
    FlatSncValues(snc, m_channels);
    CompteScatheringTransform(m_channels);
}

void ProcessedSensorsAlgorithem::CompteScatheringTransform(std::vector<std::vector<float>>& channels)
{
    for (std::vector<float>& channel : channels) {
        computeOneSncScathering(channel);
    }
}

void ProcessedSensorsAlgorithem::computeOneSncScathering(std::vector<float>& channel)
{
    m_scatteringTransform.Run(channel, m_channelFeatures);
    // Each channel appends its features in channel order, so input 0 ends with channels times
    // features values, the first declared dimension.
    m_inputs[0].insert(m_inputs[0].end(), m_channelFeatures.begin(), m_channelFeatures.end());
}

void ProcessedSensorsAlgorithem::FlatImuAccNormValues(const std::vector<ImuNormPackageData>& norm,
                                                      std::vector<float>& values)
{
    size_t index = 0;
    for (const ImuNormPackageData& package : norm) {
        for (float value : package.values) {
            // The count runs across all packages, so the skip drops the window's first values
            // whatever the package boundaries. Example: 5 packages of 8 values with a skip of 4
            // give 36 values, matching 8 x 5 - 4 in the dimensions.
            if (index++ >= m_imuAccNormSkip) {
                values.push_back(value);
            }
        }
    }
}

void ProcessedSensorsAlgorithem::PrepareImuNorm(const std::vector<ImuNormPackageData>& norm)
{
    FlatImuAccNormValues(norm, m_inputs[1]);
}

void ProcessedSensorsAlgorithem::PreprareImuQuaternionWithZeros()
{
    // The model takes a quaternion input; this algorithm reads no quaternion window.
    m_inputs[2].assign(kQuaternionComponents * m_numOfSamplesImuQuaternionResized, 0.0f);
}

std::vector<std::vector<int>> ProcessedSensorsAlgorithem::GetTensorFlowInputDims() const
{
    // These lengths must agree with what Update produces; the norm length assumes each package
    // holds exactly 8 values.
    return {{1, static_cast<int>(SncPackageData::NumChannels * ScatteringTransform::NumOfFeatures)},
            {1, static_cast<int>(kValuesPerNormPackage * m_numOfImuAccNormPackagesInWindow - m_imuAccNormSkip)},
            {1, static_cast<int>(kQuaternionComponents * m_numOfSamplesImuQuaternionResized)}};
}

void ProcessedSensorsAlgorithem::InitOutputParameters()
{
    m_outputs.assign(NumOfOutputs, std::vector<float>());
}

std::string ProcessedSensorsAlgorithem::GetTensorFlowOutputString(unsigned index)
{
    static const char* const names[NumOfOutputs] = {"EmbeddingLeft", "EmbeddingRight", "LogitsLeft",
                                                    "LogitsRight",   "Confidence",     "Localization",
                                                    "Segmentation",  "Proportional",   "Twist"};
    // Indices past the table get a placeholder name instead of a read out of bounds.
    return index < NumOfOutputs ? names[index] : "Wrong index";
}

} // namespace Tolva::Computation
