/*
 * Reads JSON text into nlohmann values and writes them back in json11's compact format. Parse
 * rejects a NUL byte or a byte-order mark, pre-scans the text for numbers written "-0", then runs
 * nlohmann's SAX parser into ValueBuilder, which builds the tree, limits the nesting depth and
 * turns the flagged integer zeros into -0.0. Any failure or exception gives null. Dump walks the
 * value recursively with ", " and ": " separators. Every number goes through AppendNumber as a
 * double, and every string and key goes through AppendString.
 */
#include "JsonText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

namespace Tolva::Computation {

namespace {

using json = nlohmann::json;

// Builds the value from nlohmann's parser events, failing a value nested deeper
// than json11 allows (the outermost value is at depth 0) and keeping the sign
// of a "-0" that the parser reports as the integer 0.
class ValueBuilder : public nlohmann::json_sax<json> {
public:
    // Holds one flag per number of the text, in text order, as NegativeZeros scans them; each
    // number callback below consumes the next flag.
    explicit ValueBuilder(std::vector<bool> negativeZeros) : m_negativeZeros(std::move(negativeZeros)) {}

    json Take() { return std::move(m_root); }

    bool null() override { return Add(nullptr); }
    bool boolean(bool value) override { return Add(value); }
    // The parser reports "-0" as the integer 0, which would lose its sign, so a flagged integer is
    // stored as -0.0 instead.
    bool number_integer(number_integer_t value) override
    {
        if (NextNumberIsNegativeZero()) {
            return Add(-0.0);
        }
        return Add(value);
    }
    bool number_unsigned(number_unsigned_t value) override
    {
        // The flag is consumed only to keep the count aligned with the scan. For "[-0.0, -0]" the
        // flags are false, true: the float uses index 0, so the integer gets index 1 and becomes
        // -0.0.
        NextNumberIsNegativeZero();
        return Add(value);
    }
    bool number_float(number_float_t value, const string_t&) override
    {
        NextNumberIsNegativeZero();
        return Add(value);
    }
    bool string(string_t& value) override { return Add(std::move(value)); }
    // JSON text never yields binary; returning false stops the parse.
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return Open(json::object()); }
    // Kept until the next value or container is inserted under it.
    bool key(string_t& value) override
    {
        m_key = std::move(value);
        return true;
    }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open(json::array()); }
    bool end_array() override { return Close(); }
    // Returning false makes sax_parse return false, which Parse turns into null.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    // m_open holds the containers around the next value, so its size is that value's depth. With
    // MaxDepth 200, 201 nested arrays parse, and the 202nd opening bracket fails.
    bool TooDeep() const { return m_open.size() > static_cast<std::size_t>(JsonText::MaxDepth); }

    bool NextNumberIsNegativeZero()
    {
        const std::size_t index = m_numbers++;
        return index < m_negativeZeros.size() && m_negativeZeros[index];
    }

    // Returns where the value now lives. For a container that pointer stays on m_open, and it
    // stays valid because nothing is added to the parent until the container closes.
    json* Insert(json value)
    {
        if (m_open.empty()) {
            m_root = std::move(value);
            return &m_root;
        }
        json& parent = *m_open.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        // The last of two equal keys wins, as in json11.
        json& slot = parent[m_key];
        slot = std::move(value);
        return &slot;
    }

    bool Add(json value)
    {
        if (TooDeep()) {
            return false;
        }
        Insert(std::move(value));
        return true;
    }

    bool Open(json container)
    {
        if (TooDeep()) {
            return false;
        }
        m_open.push_back(Insert(std::move(container)));
        return true;
    }

    // The parser reports only balanced ends, so m_open is never empty here.
    bool Close()
    {
        m_open.pop_back();
        return true;
    }

    json m_root;
    std::vector<json*> m_open;
    std::string m_key;
    std::vector<bool> m_negativeZeros;
    std::size_t m_numbers = 0;
};

} // namespace

nlohmann::json JsonText::Parse(std::string_view text) noexcept
{
    try {
        // A NUL byte is never valid JSON; nlohmann's reader would stop at it.
        if (text.find('\0') != std::string_view::npos) {
            return nullptr;
        }
        // nlohmann's reader would skip a leading byte-order mark; json11 fails it.
        if (text.substr(0, 3) == "\xEF\xBB\xBF") {
            return nullptr;
        }
        ValueBuilder builder(NegativeZeros(text));
        // A false return covers a syntax error, too deep nesting and binary data alike, and all of
        // them give null.
        if (!nlohmann::json::sax_parse(text.begin(), text.end(), &builder)) {
            return nullptr;
        }
        return builder.Take();
    } catch (...) {
        return nullptr;
    }
}

namespace {
bool IsNumberByte(char ch)
{
    return (ch >= '0' && ch <= '9') || ch == '-' || ch == '+' || ch == '.' || ch == 'e' || ch == 'E';
}
} // namespace

// For each number of the text in order, whether it is written "-0" exactly.
// Only the tokens are looked at; whatever is malformed is left to the parser.
std::vector<bool> JsonText::NegativeZeros(std::string_view text)
{
    // Scans bytes, skipping strings so that a key such as "a-0" adds no number. A backslash skips
    // the byte after it, so an escaped quote does not end the string.
    std::vector<bool> numbers;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (inString) {
            if (ch == '\\') {
                ++i;
            } else if (ch == '"') {
                inString = false;
            }
        } else if (ch == '"') {
            inString = true;
        } else if (ch == '-' || (ch >= '0' && ch <= '9')) {
            const std::size_t start = i;
            while (i + 1 < text.size() && IsNumberByte(text[i + 1])) {
                ++i;
            }
            // The token runs through the number bytes after its first byte. "[-0,1e-0]" gives
            // true, false, and "-0.0" gives false.
            numbers.push_back(text.substr(start, i - start + 1) == "-0");
        }
    }
    return numbers;
}

std::string JsonText::Dump(const nlohmann::json& value)
{
    std::string out;
    Dump(value, out);
    return out;
}

// Integers pass through double here, so those beyond 2^53 lose their low digits: 9007199254740993
// prints as 9007199254740992.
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
    // null, binary data and discarded values are all written as null.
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
    // Whole numbers below 10^15 (raw samples, time stamps) print under "%.17g"
    // as their plain digits; the integer conversion is several times faster.
    // -0 keeps its sign through the general path.
    if (value == std::trunc(value) && std::fabs(value) < 1e15 && !(value == 0.0 && std::signbit(value))) {
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(value));
        out.append(buffer, result.ptr);
        return;
    }
    // Seventeen significant digits, as in printf's "%.17g", so 0.1 prints as
    // "0.10000000000000001". The longest result fits well within 32 bytes.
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
            // Skips the two continuation bytes already written as part of the escape.
            i += 2;
        } else {
            out += ch;
        }
    }
    out += '"';
}

} // namespace Tolva::Computation
