#include "JsonText.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace Tolva::Computation {

nlohmann::json JsonText::Parse(std::string_view text) noexcept
{
    try {
        if (IsNestedTooDeep(text)) {
            return nullptr;
        }
        auto value = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
        if (value.is_discarded()) {
            return nullptr;
        }
        return value;
    } catch (...) {
        return nullptr;
    }
}

// json11's rule: the outermost value is at depth 0, a container's elements one
// deeper, and a value deeper than MaxDepth fails. Only the structure is looked
// at here; whatever else is wrong is left to the parser.
bool JsonText::IsNestedTooDeep(std::string_view text)
{
    int open = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (inString) {
            if (ch == '\\') {
                ++i;
            } else if (ch == '"') {
                inString = false;
            }
            continue;
        }
        switch (ch) {
        case ' ': case '\t': case '\n': case '\r': case ',': case ':':
            break;
        case ']': case '}':
            if (open > 0) {
                --open;
            }
            break;
        default:
            if (open > MaxDepth) {
                return true;
            }
            if (ch == '[' || ch == '{') {
                ++open;
            } else if (ch == '"') {
                inString = true;
            }
            break;
        }
    }
    return false;
}

std::string JsonText::Dump(const nlohmann::json& value)
{
    std::string out;
    Dump(value, out);
    return out;
}

void JsonText::Dump(const nlohmann::json& value, std::string& out)
{
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
    case Type::boolean:
        out += value.get<bool>() ? "true" : "false";
        break;
    case Type::number_integer:
        AppendNumber(static_cast<double>(value.get<std::int64_t>()), out);
        break;
    case Type::number_unsigned:
        AppendNumber(static_cast<double>(value.get<std::uint64_t>()), out);
        break;
    case Type::number_float:
        AppendNumber(value.get<double>(), out);
        break;
    case Type::string:
        AppendString(value.get_ref<const std::string&>(), out);
        break;
    case Type::array: {
        out += '[';
        bool first = true;
        for (const auto& element : value) {
            if (!first) {
                out += ", ";
            }
            first = false;
            Dump(element, out);
        }
        out += ']';
        break;
    }
    case Type::object: {
        // nlohmann's object is a std::map of std::string: members come in byte order.
        out += '{';
        bool first = true;
        for (const auto& member : value.items()) {
            if (!first) {
                out += ", ";
            }
            first = false;
            AppendString(member.key(), out);
            out += ": ";
            Dump(member.value(), out);
        }
        out += '}';
        break;
    }
    case Type::null:
    case Type::binary:
    case Type::discarded:
    default:
        out += "null";
        break;
    }
}

void JsonText::AppendNumber(double value, std::string& out)
{
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
    out.append(buffer, result.ptr);
}

void JsonText::AppendString(std::string_view text, std::string& out)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size; ++i) {
        const char ch = text[i];
        const auto byte = static_cast<unsigned char>(ch);
        switch (ch) {
        case '\\': out += "\\\\"; continue;
        case '"': out += "\\\""; continue;
        case '\b': out += "\\b"; continue;
        case '\f': out += "\\f"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        default: break;
        }
        if (byte <= 0x1f) {
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 0x0f];
        } else if (byte == 0xe2 && i + 2 < size && static_cast<unsigned char>(text[i + 1]) == 0x80
                   && (static_cast<unsigned char>(text[i + 2]) == 0xa8 || static_cast<unsigned char>(text[i + 2]) == 0xa9)) {
            // U+2028 and U+2029 end a line in JavaScript.
            out += static_cast<unsigned char>(text[i + 2]) == 0xa8 ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out += ch;
        }
    }
    out += '"';
}

} // namespace Tolva::Computation
