#include "Configuration.h"

namespace Tolva::Computation {

Configuration::Configuration(std::shared_ptr<Logger> logger) : m_logger(std::move(logger)) {}

// A value of another kind reads as 0 or false, as JSON readers of this library do.
void ParseNumber(const nlohmann::json& value, float& target)
{
    if (!value.is_null()) {
        target = value.is_number() ? value.get<float>() : 0.0f;
    }
}

void ParseNumber(const nlohmann::json& value, bool& target)
{
    if (!value.is_null()) {
        target = value.is_boolean() ? value.get<bool>() : false;
    }
}

} // namespace Tolva::Computation
