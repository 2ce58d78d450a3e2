#pragma once

// The model stage of the recognition pipeline: takes the current sample windows,
// prepares a model's inputs, holds its outputs, and tells the computation manager
// which data it needs and how many packages each of its windows holds.

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Enumerations.h"
#include "Logger.h"
#include "PackageData.h"

namespace Tolva::Computation {

class Algorithm {
public:
    explicit Algorithm(std::shared_ptr<Logger> logger);
    virtual ~Algorithm();

    virtual void Init() = 0;
    virtual std::string GetModelVersion() const = 0;
    virtual float GetTensorFlowProportionalOutput(bool suppressTwist) const = 0;
    virtual bool IsDataNeeded(DataType type) const = 0;

    // The pipeline reads the SNC window of these two again after the algorithm
    // (recogniser, weight estimation), so the algorithm gets it read-only.
    virtual void Update(const std::vector<SncPackageData>& snc);
    virtual void Update(std::vector<ImuRawPackageData>&& imuRaw);
    virtual void Update(std::deque<float>& values);
    virtual void Update(const std::vector<SncPackageData>& snc, const std::vector<ImuNormPackageData>& norm);
    virtual void Update(std::vector<SncPackageData>&& snc, std::vector<ImuRawPackageData>&& imuRaw);
    virtual void Update(std::vector<SncPackageData>&& snc, std::vector<ImuRawPackageData>&& accRaw,
                        std::vector<ImuRawPackageData>&& gyro);

    // Window lengths in packages; 0 means the algorithm takes no window of that stream.
    virtual unsigned GetNumOfSncPackagesInWindow() const = 0;
    virtual unsigned GetNumOfImuAccNormPackagesInWindow() const;
    virtual unsigned GetNumOfImuQuaternionPackagesInWindow() const;
    virtual unsigned GetNumOfImuAccRawPackagesInWindow() const;
    virtual unsigned GetNumOfImuGyroPackagesInWindow() const;

    virtual const std::vector<std::vector<float>>& GetTensorFlowInputs() const = 0;
    virtual const std::vector<std::vector<float>>& GetTensorFlowOutputs() const = 0;

protected:
    std::shared_ptr<Logger> m_logger;
};

} // namespace Tolva::Computation
