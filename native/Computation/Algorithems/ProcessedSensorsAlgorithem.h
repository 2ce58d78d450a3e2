#pragma once

// The model stage that turns an SNC window and an accelerometer-norm window into
// the hand-interface model's three inputs (scattering features of the three SNC
// channels, the flattened norm values, a quaternion input) and names its nine
// outputs.

#include "BasicAlgorithm.h"
#include "ScatteringTransform/ScatteringTransform.h"

namespace Tolva::Computation {

class ProcessedSensorsAlgorithem : public BasicAlgorithm {
public:
    static constexpr unsigned NumOfInputs = 3;
    static constexpr unsigned NumOfOutputs = 9;
    static constexpr unsigned ProportionalOutput = 7;
    static constexpr unsigned TwistOutput = 8;

    ProcessedSensorsAlgorithem(const std::string& modelPath, unsigned numOfSnc, unsigned numOfImuAccNorm,
                               unsigned numOfImuQuaternion, unsigned numOfImuAccRaw, unsigned numOfImuGyro,
                               unsigned imuQuaternionResizeMargin, unsigned imuAccNormSkip, unsigned first,
                               unsigned second, std::shared_ptr<Logger> logger);

    void Init() override;
    // An output that holds no value counts as 0.
    float GetTensorFlowProportionalOutput(bool suppressTwist) const override;
    bool IsDataNeeded(DataType type) const override;
    void Update(const std::vector<SncPackageData>& snc, const std::vector<ImuNormPackageData>& norm) override;

    unsigned GetNumOfSamplesImuQuaternionResized() const { return m_numOfSamplesImuQuaternionResized; }

protected:
    std::vector<std::vector<int>> GetTensorFlowInputDims() const override;
    void InitOutputParameters() override;
    std::string GetTensorFlowOutputString(unsigned index) override;

    virtual void CompteScatheringTransform(std::vector<std::vector<float>>& channels);
    virtual void InitNumOfSamplesImuQuaternionResized();

    void PrepareSnc(const std::vector<SncPackageData>& snc);
    void computeOneSncScathering(std::vector<float>& channel);
    void FlatImuAccNormValues(const std::vector<ImuNormPackageData>& norm, std::vector<float>& values);
    void PrepareImuNorm(const std::vector<ImuNormPackageData>& norm);
    void PreprareImuQuaternionWithZeros();

    ScatteringTransform m_scatteringTransform;
    unsigned m_imuQuaternionResizeMargin;
    unsigned m_imuAccNormSkip;
    unsigned m_numOfSamplesImuQuaternionResized = 0;

private:
    // Kept between updates so that a warm update allocates nothing.
    std::vector<std::vector<float>> m_channels;
    std::vector<float> m_channelFeatures;
};

} // namespace Tolva::Computation
