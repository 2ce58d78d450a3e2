#pragma once

// The description of one calibration window that goes with its embedding to the
// calibration store and on to the calibration-changed callback.

#include <cstdint>

#include "Enumerations.h"

namespace Tolva::Computation {

struct AccumulationDataForInCalibration;

struct CalibrationWindowParameters {
    const AccumulationDataForInCalibration* windowData = nullptr;
    WindowQualityType windowQuality = WindowQualityType::Good;
    float localization = 0.0f;
    std::int32_t reserved = 0;
    float gestureEnergy = 0.0f;
};

} // namespace Tolva::Computation
