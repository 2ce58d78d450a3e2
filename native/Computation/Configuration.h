#pragma once

// The library's tuning values. One instance, built with these defaults when the
// library is loaded and shared by every handle; nothing changes them afterwards.

#include <memory>

#include <nlohmann/json.hpp>

#include "Logger.h"

namespace Tolva::Computation {

class Configuration {
public:
    explicit Configuration(std::shared_ptr<Logger> logger);

    std::shared_ptr<Logger> m_logger;
    float gestureStartConfidence = 0.8f;
    float gestureEndConfidence = 0.2f;
    bool proportionalTwistSuppression = true;
    int spareInteger = 0;
    float pressureHoldTime = 0.2f;
    float pressureClickLevel = 0.7f;
    float kalmanMeasurementNoise = 1.8f;
};

// Store the number (or boolean) of `value` into `target` unless `value` is null.
void ParseNumber(const nlohmann::json& value, float& target);
void ParseNumber(const nlohmann::json& value, bool& target);

} // namespace Tolva::Computation
