#pragma once

// The description of one calibration window that goes with its embedding to the
// calibration store and on to the calibration-changed callback, and the
// recogniser's record of that window, which the description points to.

#include <cstdint>
#include <map>
#include <vector>

#include "Enumerations.h"
#include "PackageData.h"

namespace Tolva::Computation {

// One window of a gesture collected while the store calibrates it. It lives at
// namespace level so that a listener of the calibration-changed callback can read
// the window without the recogniser's header; the recogniser names it
// BasicGesturesRecognition::AccumulationDataForInCalibration.
struct AccumulationDataForInCalibration {
    std::vector<SncPackageData> sncWindow;
    std::vector<float> inputs;
    std::vector<float> embedding;
    float localization = 0.0f;
    std::map<GestureType, float> probabilities;
    std::vector<float> segmentation;
    float localizationOffset = 0.0f;
};

struct CalibrationWindowParameters {
    // Valid until the recogniser's next calibration window opens.
    const AccumulationDataForInCalibration* windowData = nullptr;
    WindowQualityType windowQuality = WindowQualityType::Good;
    float localization = 0.0f;
    std::int32_t reserved = 0;
    float gestureEnergy = 0.0f;
};

} // namespace Tolva::Computation
