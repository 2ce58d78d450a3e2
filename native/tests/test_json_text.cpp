/*
 * Checks JsonText's writing and reading of JSON against fixed expectations. Numbers must come out
 * exactly as the C library's "%.17g" prints them, strings are escaped json11's way, and containers
 * use ", " and ": " separators with object members sorted by the bytes of their keys. Malformed or
 * too deep text must parse to null without throwing. Most tests pass Parse's result straight to
 * Dump, so one check covers both directions. The round-trip tests close the loop: random float bit
 * patterns written as doubles must read back to the same bits, and dumped text must survive a
 * parse and dump byte for byte.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Computation/JsonText.h"

using Tolva::Computation::JsonText;
using json = nlohmann::json;

namespace {

// The C library's own "%.17g" in the C locale: the independent reference for numbers.
std::string Printf17g(double value)
{
    // 64 bytes is ample for any double in %.17g form; the longest, a negative 17-digit mantissa
    // with a three-digit exponent such as "-2.2250738585072014e-308", is 24 characters.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

// Wraps inner in depth opening and depth closing brackets, so Nested(2, "1") is "[[1]]"; the depth
// tests build their inputs with it.
std::string Nested(int depth, const std::string& inner)
{
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

// Copies the float's bytes into an integer, so two values compare equal only when every bit
// matches; this tells -0.0f from 0.0f, which == treats as equal.
std::uint32_t Bits(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace

TEST(JsonTextNumbers, DoublesAreWrittenAsPrintf17g)
{
    // The list mixes values whose shortest and 17-digit forms differ (0.1, 1/3), integers past
    // 2^52 (4503599627370497 is 2^52 + 1), values on both sides of %.17g's switch to exponent
    // notation at exponent 17 (1e16 stays fixed, 123456789012345678.0 and 1e21 do not), and the
    // extremes max and denorm_min.
    const double values[] = {0.0, 1.0, -1.0, 0.5, 0.1, 1.0 / 3.0, 123456789.0, 1e21, 1e-7, -2.5e-300,
                             std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(),
                             static_cast<double>(0.1f), 2147488308.0, 4294967295.0, 1e16, 12345678901234567.0,
                             -32768.0, 32767.0, 999999999999999.0, 1e15, -1e15, 1e15 + 2.0, 123456789012345678.0,
                             4503599627370497.0, 0.999999999999999, -1.0 / 3.0};
    for (const double value : values) {
        std::string out;
        JsonText::AppendNumber(value, out);
        EXPECT_EQ(out, Printf17g(value)) << "for the double " << Printf17g(value);
    }
}

TEST(JsonTextNumbers, KnownFormsByHand)
{
    // Pins the exact text by hand rather than through printf: -0.0 keeps its sign, 0.1f widened to
    // a double shows its float error in 17 digits, and 1e21 takes the "e+21" form.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0"},
        {-0.0, "-0"},
        {1.0, "1"},
        {100.0, "100"},
        {0.5, "0.5"},
        {static_cast<double>(0.1f), "0.10000000149011612"},
        {0.1, "0.10000000000000001"},
        {1e21, "1e+21"},
        {2147488308.0, "2147488308"},
        {-2.5, "-2.5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JsonText::Dump(json(c.value)), c.text);
    }
}

TEST(JsonTextNumbers, NonFiniteNumbersAreNull)
{
    EXPECT_EQ(JsonText::Dump(json(std::numeric_limits<double>::quiet_NaN())), "null");
    EXPECT_EQ(JsonText::Dump(json(std::numeric_limits<double>::infinity())), "null");
    EXPECT_EQ(JsonText::Dump(json(-std::numeric_limits<double>::infinity())), "null");
    // A non-finite element inside an array becomes null in place, and its neighbours keep the ", "
    // separator.
    EXPECT_EQ(JsonText::Dump(json::array({1.0, std::nan(""), 2.0})), "[1, null, 2]");
}

TEST(JsonTextNumbers, IntegersAreWrittenAsTheirDouble)
{
    // 12345678901234567890 is 12345678901234567168 as a double; %.17g keeps 17 digits.
    EXPECT_EQ(JsonText::Dump(JsonText::Parse("12345678901234567890")), "1.2345678901234567e+19");
    // int64 min, -2^63, is exactly a double, but %.17g rounds its 19 digits to 17.
    EXPECT_EQ(JsonText::Dump(json(std::numeric_limits<std::int64_t>::min())), "-9.2233720368547758e+18");
    // 2^64 - 1 has no double and rounds to 2^64, printed as 1.8446744073709552e+19.
    EXPECT_EQ(JsonText::Dump(json(std::uint64_t{18446744073709551615u})), "1.8446744073709552e+19");
    // 9007199254740993 is 2^53 + 1, which has no double, so it reads as 2^53 = 9007199254740992;
    // 1.0 and 1e2 print as 1 and 100 because %.17g drops a zero fraction.
    EXPECT_EQ(JsonText::Dump(JsonText::Parse("[1, -7, 1.0, 1e2, 9007199254740993]")), "[1, -7, 1, 100, 9007199254740992]");
}

TEST(JsonTextNumbers, FormattingIgnoresTheCLocale)
{
    // Passing nullptr only queries the locale; the name is copied at once because a later
    // setlocale call may overwrite the buffer it points to.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    // POSIX names, then the Windows C library's.
    const char* candidates[] = {"de_DE.UTF-8",         "de_DE.utf8",         "fr_FR.UTF-8",
                                "fr_FR.utf8",          "German_Germany.1252", "French_France.1252"};
    bool switched = false;
    // Any locale whose decimal separator is a comma will do; the first one that is installed is
    // used.
    for (const char* name : candidates) {
        if (std::setlocale(LC_NUMERIC, name) != nullptr) {
            switched = true;
            break;
        }
    }
    if (!switched) {
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    // Both the write and the read run while the comma locale is active, which is what the test is
    // about.
    const std::string written = JsonText::Dump(json::array({0.5, 1.25}));
    const json read = JsonText::Parse("[0.5, 1.25]");
    // The locale is restored before any expectation, so a failing ASSERT cannot return early and
    // leave it switched for later tests.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(written, "[0.5, 1.25]");
    ASSERT_TRUE(read.is_array());
    EXPECT_EQ(read[0].get<double>(), 0.5);
    EXPECT_EQ(read[1].get<double>(), 1.25);
}

TEST(JsonTextStrings, EscapingFollowsJson11)
{
    const struct {
        std::string text;
        std::string written;
    } cases[] = {
        {"plain", "\"plain\""},
        {"", "\"\""},
        {"a\"b", "\"a\\\"b\""},
        {"a\\b", "\"a\\\\b\""},
        {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
        {std::string("\x00", 1), "\"\\u0000\""},
        {"\x01\x1f", "\"\\u0001\\u001f\""},
        {"\x0b", "\"\\u000b\""},
        {"\x7f", "\"\x7f\""},
        {"a/b", "\"a/b\""},
        {"\xc3\xa9", "\"\xc3\xa9\""},
        {"\xe2\x80\xa8", "\"\\u2028\""},
        {"x\xe2\x80\xa9y", "\"x\\u2029y\""},
        {"\xe2\x80\xaa", "\"\xe2\x80\xaa\""},
        {"\xe2\x80", "\"\xe2\x80\""},
        {"\xe2", "\"\xe2\""},
        {"\xff\xfe", "\"\xff\xfe\""},
    };
    for (const auto& c : cases) {
        std::string out;
        JsonText::AppendString(c.text, out);
        EXPECT_EQ(out, c.written) << "escaping the bytes of \"" << c.text << "\"";
    }
}

TEST(JsonTextDump, ContainersUseJson11Separators)
{
    EXPECT_EQ(JsonText::Dump(json(nullptr)), "null");
    EXPECT_EQ(JsonText::Dump(json(true)), "true");
    EXPECT_EQ(JsonText::Dump(json(false)), "false");
    EXPECT_EQ(JsonText::Dump(json::array()), "[]");
    EXPECT_EQ(JsonText::Dump(json::object()), "{}");
    // Elements and members are separated by ", " and a key from its value by ": ", while empty
    // containers print with no space inside.
    EXPECT_EQ(JsonText::Dump(JsonText::Parse(R"([1,"a",[],{},null,[true,false]])")),
              R"([1, "a", [], {}, null, [true, false]])");
    EXPECT_EQ(JsonText::Dump(JsonText::Parse(R"({"a":{"b":[1,2]},"c":"d"})")), R"({"a": {"b": [1, 2]}, "c": "d"})");
}

TEST(JsonTextDump, ObjectMembersInByteOrderOfTheirKeys)
{
    // Keys are ordered by unsigned byte value: the empty key first, uppercase "B" (0x42) before
    // lowercase, "a" before "aa", and the two-byte é (first byte 0xC3) last.
    const json value = JsonText::Parse("{\"b\":1,\"\xc3\xa9\":2,\"a\":3,\"B\":4,\"aa\":5,\"\":6}");
    EXPECT_EQ(JsonText::Dump(value), "{\"\": 6, \"B\": 4, \"a\": 3, \"aa\": 5, \"b\": 1, \"\xc3\xa9\": 2}");
}

TEST(JsonTextParse, ReformatsValidText)
{
    EXPECT_EQ(JsonText::Dump(JsonText::Parse("{\"a\":1}")), "{\"a\": 1}");
    EXPECT_EQ(JsonText::Dump(JsonText::Parse(" \t\r\n{ \"a\" : [ 1 , 2 ] }\n")), "{\"a\": [1, 2]}");
    EXPECT_EQ(JsonText::Dump(JsonText::Parse("\"\\u00e9\\/\\n\"")), "\"\xc3\xa9/\\n\"");
    // A surrogate pair escape is combined into one four-byte UTF-8 character.
    EXPECT_EQ(JsonText::Dump(JsonText::Parse("\"\\ud83d\\ude00\"")), "\"\xf0\x9f\x98\x80\"");
    // The escape reads as raw bytes but AppendString escapes U+2028 again on the way out.
    EXPECT_EQ(JsonText::Dump(JsonText::Parse("\"\\u2028\"")), "\"\\u2028\"");
    // The last of two equal keys wins.
    EXPECT_EQ(JsonText::Dump(JsonText::Parse("{\"a\":1,\"a\":2}")), "{\"a\": 2}");
    // "-0" keeps its sign, so a recorded -0.0f reads back whole.
    EXPECT_EQ(JsonText::Dump(JsonText::Parse("-0")), "-0");
    // Both -0 and -0.0 keep their sign, and an object key "-0" is just a string.
    EXPECT_EQ(JsonText::Dump(JsonText::Parse("[0, -0, -0.0, -1, {\"-0\": -0}]")), "[0, -0, -0, -1, {\"-0\": -0}]");
    EXPECT_TRUE(std::signbit(JsonText::Parse("-0").get<double>()));
}

TEST(JsonTextParse, MalformedTextIsNull)
{
    // Each case must give null without throwing: empty or blank text, unclosed or trailing
    // content, single quotes, a missing colon, bare words, leading zeros, unknown escapes, raw
    // newlines in strings, comments, a NUL after a value, invalid or disallowed UTF-8 in strings
    // or keys, unpaired or reversed surrogate escapes, and extra bytes before the value.
    const std::string cases[] = {
        "",
        "   ",
        "{",
        "[1,]",
        "{'a':1}",
        "{\"a\" 1}",
        "nul",
        "NeverMind",
        "1 2",
        "[1] x",
        "01",
        "\"\\x\"",
        "\"a\nb\"",
        "/* c */ 1",
        std::string("[1]\0", 4),
        "\"\xff\"",
        "\"\xc3\"",
        "\"\xc0\xaf\"",
        "\"\xed\xa0\x80\"",
        "\"\xf4\x90\x80\x80\"",
        "\"\\ud800\"",
        "\"\\udc00\\ud800\"",
        "{\"\xfe\":1}",
        "\xef\xbb\xbf{}",
        "\xef\xbb\xbf" "1",
    };
    for (const auto& text : cases) {
        json value;
        // value starts null and stays null if Parse throws, so EXPECT_NO_THROW is what tells a
        // throw from a null result.
        EXPECT_NO_THROW(value = JsonText::Parse(text));
        EXPECT_TRUE(value.is_null()) << "for the text \"" << text << "\", parsed as " << value.dump();
    }
}

TEST(JsonTextParse, NestingDeeperThan200IsMalformed)
{
    // json11 counts the outermost value as depth 0 and fails a value deeper than 200.
    EXPECT_FALSE(JsonText::Parse(Nested(200, "1")).is_null());
    // 201 arrays put the number at depth 201, one past the limit.
    EXPECT_TRUE(JsonText::Parse(Nested(201, "1")).is_null());
    // With nothing inside, the innermost empty array is the deepest value, at depth 200, so 201
    // brackets still parse and 202 do not.
    EXPECT_FALSE(JsonText::Parse(Nested(201, "")).is_null());
    EXPECT_TRUE(JsonText::Parse(Nested(202, "")).is_null());

    // Each "{\"k\":" opens one object, so the value after 200 of them sits at depth 200.
    std::string objects;
    for (int i = 0; i < 200; ++i) {
        objects += "{\"k\":";
    }
    EXPECT_FALSE(JsonText::Parse(objects + "1" + std::string(200, '}')).is_null());
    // One more object puts its value 1 at depth 201.
    EXPECT_TRUE(JsonText::Parse(objects + "{\"k\":1}" + std::string(200, '}')).is_null());

    // Brackets inside strings do not nest.
    EXPECT_FALSE(JsonText::Parse("[\"" + std::string(500, '[') + "\"]").is_null());
    // The escaped quote must not end the string early, or the braces after it would count as
    // nesting.
    EXPECT_FALSE(JsonText::Parse("[\"\\\"" + std::string(500, '{') + "\"]").is_null());
    // The "]]]]" inside the string closes no array, and the three real levels come back around it.
    EXPECT_EQ(JsonText::Dump(JsonText::Parse(Nested(3, "\"]]]]\""))), "[[[\"]]]]\"]]]");
}

TEST(JsonTextParse, VeryDeepTextNeitherCrashesNorThrows)
{
    // A million levels is far past the limit of 200, so the result must be null, without a crash
    // or an exception.
    const std::string deep = std::string(1000000, '[') + std::string(1000000, ']');
    json value;
    EXPECT_NO_THROW(value = JsonText::Parse(deep));
    EXPECT_TRUE(value.is_null());
    const std::string unclosed(1000000, '{');
    EXPECT_TRUE(JsonText::Parse(unclosed).is_null());
    // Parse is declared noexcept, checked at compile time; an exception escaping it would call
    // std::terminate.
    static_assert(noexcept(JsonText::Parse(std::string_view())));
}

TEST(JsonTextRoundTrip, FloatsReadBackToIdenticalBits)
{
    std::vector<float> values = {0.1f, 1.0f / 3.0f, -0.0f, 0.0f, 1.0f, -123456.789f,
                                 std::numeric_limits<float>::min(), std::numeric_limits<float>::max(),
                                 std::numeric_limits<float>::lowest(), std::numeric_limits<float>::denorm_min(),
                                 std::numeric_limits<float>::epsilon(), 16777217.0f, 3.4e-39f};
    // A fixed seed gives the same 5000 values on every run.
    std::mt19937 random(12345);
    std::uniform_int_distribution<std::uint32_t> bits;
    while (values.size() < 5000) {
        const std::uint32_t pattern = bits(random);
        float value;
        std::memcpy(&value, &pattern, sizeof value);
        // NaN and infinity are skipped because Dump writes them as null.
        if (std::isfinite(value)) {
            values.push_back(value);
        }
    }
    json array = json::array();
    for (const float value : values) {
        // Widening a float to a double is exact, and 17 digits read back to the same double, so
        // narrowing it again must restore the original bits.
        array.push_back(static_cast<double>(value));
    }
    const json read = JsonText::Parse(JsonText::Dump(array));
    ASSERT_TRUE(read.is_array());
    ASSERT_EQ(read.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const float back = static_cast<float>(read[i].get<double>());
        EXPECT_EQ(Bits(back), Bits(values[i])) << "value " << i << " written as " << read[i].dump();
    }
}

TEST(JsonTextRoundTrip, DumpOfParseIsStable)
{
    // The text is already in Dump's form: sorted keys, ", " and ": " separators, %.17g numbers,
    // raw é and escaped U+2028, so parsing and dumping it must give it back unchanged.
    const std::string text = "{\"a\": [1, 2.5, -0.25, 1e+21, \"x\\ny\", {\"b\": null}], \"c\": true, \"\xc3\xa9\": \"\\u2028\"}";
    EXPECT_EQ(JsonText::Dump(JsonText::Parse(text)), text);
}
