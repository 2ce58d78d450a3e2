#pragma once

// The algorithm of models AirMouse, BasicWithoutQuaternion and Embedded: the
// processed-sensors stage with fixed windows and model file, fed no quaternions.

#include "ProcessedSensorsAlgorithem.h"

namespace Tolva::Computation {

class BasicAlgorithemWithoutQuaternion : public ProcessedSensorsAlgorithem {
public:
    static constexpr unsigned NumOfSncPackagesInWindow = 16;
    static constexpr unsigned NumOfImuAccNormPackagesInWindow = 8;
    static constexpr unsigned NumOfImuQuaternionPackagesInWindow = 16;
    static constexpr unsigned ImuQuaternionResizeMargin = 3;
    static constexpr unsigned ImuAccNormSkip = 0;

    BasicAlgorithemWithoutQuaternion(const std::string& modelPath, std::shared_ptr<Logger> logger);

    std::string GetModelVersion() const override;
    // The quaternion window keeps its length, but no quaternions are asked for.
    bool IsDataNeeded(DataType type) const override;
};

} // namespace Tolva::Computation
