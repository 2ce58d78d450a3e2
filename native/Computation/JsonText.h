#pragma once

// The system's JSON text: values are nlohmann/json values, written in json11's
// compact dump format and read strictly, anything malformed reading as null.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace Tolva::Computation {

class JsonText {
public:
    // Values nested deeper than this are malformed.
    static constexpr int MaxDepth = 200;

    // Any valid JSON text; malformed text (invalid UTF-8 and too deep nesting
    // included) gives null. Never throws.
    static nlohmann::json Parse(std::string_view text) noexcept;

    static std::string Dump(const nlohmann::json& value);
    static void Dump(const nlohmann::json& value, std::string& out);

    // "%.17g" of the value, locale independent; null when not finite.
    static void AppendNumber(double value, std::string& out);
    // The text quoted and escaped; other bytes, invalid UTF-8 included, go out unchanged.
    static void AppendString(std::string_view text, std::string& out);

private:
    static std::vector<bool> NegativeZeros(std::string_view text);
};

} // namespace Tolva::Computation
