/*
 * Exercises the C recording interface through whole documents. Each test starts a recording on a
 * handle with metadata and type codes, feeds payloads, pressure values or events, stops, and
 * compares the JSON text character for character. Stopped also checks that the pointer from
 * get_json_recording and the buffer from fill_json_buffer, freed with free_shared_buffer, hold the
 * same bytes. Later tests check how long a fetched text pointer stays readable across threads,
 * including fetches from a thread_local destructor at thread end. The rest check that malformed
 * input and null handles give neutral results. The fixture owns every handle it creates and
 * deletes them all in TearDown.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "PayloadBuilders.h"
#include "Computation/JsonText.h"
#include "compute_bridge.h"

using namespace Tolva::Computation::Testing;
using Tolva::Computation::JsonText;

namespace {

// High bit of the 32-bit stamp handed to the payload builders; the expected documents show it as a
// button value of 1, while the timeStamp list keeps the whole word, e.g. 0x80000000 | 0x10 is
// recorded as 2147483664.
constexpr std::uint32_t kButtonBit = 0x80000000u;

// Builds the bracketed list the library writes, with ", " between items, so expected documents can
// be put together from sample vectors; an empty vector gives "[]".
std::string Numbers(const std::vector<double>& values)
{
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        char buffer[64];
        // %.17g prints enough digits for a double to read back exactly, e.g. 0.1f widened to
        // double prints as 0.10000000149011612, the same text PressureValues expects.
        std::snprintf(buffer, sizeof buffer, "%.17g", values[i]);
        out += (i == 0 ? "" : ", ");
        out += buffer;
    }
    return out + "]";
}

// Channel `channel` of 16-bit SNC packages, scaled by 2^-15 or as received.
std::vector<double> SncChannel(const std::vector<Snc16Samples>& packages, int channel, bool raw)
{
    std::vector<double> values;
    for (const auto& samples : packages) {
        // Samples are interleaved three to a time point, so channel c takes indices c, c+3, c+6
        // and so on; when raw is false each value is divided by 32768, e.g. 16384 becomes 0.5.
        for (std::size_t k = channel; k < samples.size(); k += 3) {
            values.push_back(raw ? samples[k] : samples[k] / 32768.0);
        }
    }
    return values;
}

std::vector<double> ImuAxis(const ImuSamples& samples, int axis, float scale)
{
    std::vector<double> values;
    for (const auto& sample : samples) {
        // A scale of 0 means the value as received; otherwise the sample is turned into float and
        // divided in float before widening, e.g. 8192 / 8192.0f gives 1, so the expected digits
        // come from the same float arithmetic.
        values.push_back(scale == 0.0f ? sample[axis] : static_cast<float>(sample[axis]) / scale);
    }
    return values;
}

// Event times depend on the real clock; the text around them does not.
std::string WithoutTimes(const std::string& json)
{
    // Any numeric value after "timeStamp": becomes T, so event documents can be compared whole
    // while their clock-dependent times are checked separately.
    return std::regex_replace(json, std::regex("\"timeStamp\": [-+.e0-9]+"), "\"timeStamp\": T");
}

// What a FetchesAtThreadEnd fetches, and what it read.
struct ThreadEndFetches {
    // The two handles fetched, in order, by the destructor at thread end.
    ComputationHandle handles[2] = {};
    // Each text is copied as soon as it is fetched, before the next call can invalidate it.
    std::vector<std::string> read;
    // The last fetched pointer, kept uncopied so the test can read it after the thread has ended
    // and before any further call.
    const char* kept = nullptr;
};

// Set by the test around the thread's run. Not a member of the per-thread object:
// with mingw-w64's emulated thread-local storage the object's storage can be freed before
// its destructor runs, so the destructor reads nothing of its own.
ThreadEndFetches* g_threadEndFetches = nullptr;

// A host's own per-thread object, built before the thread's first fetch: C++ destroys
// it after the library's per-thread state (the reverse order of construction), and
// its destructor still fetches texts, reading each before the next call.
struct FetchesAtThreadEnd {
    FetchesAtThreadEnd() = default;
    FetchesAtThreadEnd(const FetchesAtThreadEnd&) = delete;
    FetchesAtThreadEnd& operator=(const FetchesAtThreadEnd&) = delete;

    ~FetchesAtThreadEnd()
    {
        // The test must set g_threadEndFetches before starting the thread; it is read here, not
        // stored in the object.
        ThreadEndFetches& fetches = *g_threadEndFetches;
        for (const ComputationHandle target : fetches.handles) {
            const char* text = get_json_recording(target);
            fetches.read.push_back(text != nullptr ? text : "<NULL>");
        }
        // A second fetch of the first handle, whose pointer the test reads only after the join.
        fetches.kept = get_json_recording(fetches.handles[0]);
    }
};

class RecordingCInterfaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One shared folder under the system temp directory; create_directories does nothing if it
        // already exists.
        const auto folder = std::filesystem::temp_directory_path() / "tolva_recording_tests";
        std::filesystem::create_directories(folder);
        m_folder = folder.string() + "/";
        handle = Create();
        // An assertion in SetUp stops the test before its body runs, so the body may take handle
        // as non-null.
        ASSERT_NE(handle, nullptr);
    }

    void TearDown() override
    {
        // Deletes SetUp's handle and each one made by Create, so a test needs no cleanup of its
        // own.
        for (const auto created : m_handles) {
            delete_computation(created);
        }
    }

    ComputationHandle Create()
    {
        // The first argument is the count of handles created so far, so handles within one test
        // get 0, 1, and so on; both folder arguments are the same temp folder.
        const auto created = create_computation(static_cast<int>(m_handles.size()), m_folder.c_str(), m_folder.c_str());
        m_handles.push_back(created);
        return created;
    }

    static bool Start(ComputationHandle target, const char* metadata, std::initializer_list<int> codes, int maxSeconds = 0)
    {
        // The C call takes a pointer and a count, so the initializer list is copied into a
        // contiguous vector first.
        const std::vector<int> types(codes);
        return start_recording(target, metadata, types.data(), static_cast<int>(types.size()), maxSeconds);
    }

    static void Feed(ComputationHandle target, const Bytes& payload) { handle_data(target, payload.data(), payload.size()); }

    static std::string Json(ComputationHandle target)
    {
        const char* text = get_json_recording(target);
        // A null pointer becomes "<NULL>" so a test can tell it apart from the literal text
        // "null".
        return text != nullptr ? text : "<NULL>";
    }

    static std::string Filled(ComputationHandle target)
    {
        char* buffer = fill_json_buffer(target);
        const std::string text = buffer != nullptr ? buffer : "<NULL>";
        // The copy is taken before the buffer is freed; a null buffer is passed to
        // free_shared_buffer too, which NeutralResults shows is accepted.
        free_shared_buffer(buffer);
        return text;
    }

    // The document after a stop; fill_json_buffer must hand out the same bytes.
    std::string Stopped(ComputationHandle target)
    {
        // The comparison with Filled runs after the stop, so both fetch paths see the finished
        // document.
        stop_recording(target);
        const std::string json = Json(target);
        EXPECT_EQ(Filled(target), json) << "fill_json_buffer differs from get_json_recording";
        return json;
    }

    // The handle SetUp creates; tests that need more call Create.
    ComputationHandle handle = nullptr;

private:
    std::string m_folder;
    std::vector<ComputationHandle> m_handles;
};

} // namespace

TEST_F(RecordingCInterfaceTest, EmptyRecordingAndMetadata)
{
    // A new handle has recording enabled and its text is the literal null before any start.
    EXPECT_TRUE(is_recording_enabled(handle));
    EXPECT_EQ(Json(handle), "null");
    EXPECT_EQ(Filled(handle), "null");

    ASSERT_TRUE(Start(handle, "{\"a\":1}", {3}));
    // While running, the text is the parsed metadata written back in the library's format, with a
    // space after each colon; the stop adds an empty "data" object.
    EXPECT_EQ(Json(handle), "{\"a\": 1}");
    EXPECT_EQ(Stopped(handle), "{\"a\": 1, \"data\": {}}");

    // Metadata that does not parse still starts a recording, but gives null while running and just
    // {"data": {}} after the stop.
    ASSERT_TRUE(Start(handle, "{\"a\":", {3}));
    EXPECT_EQ(Json(handle), "null");
    EXPECT_EQ(Stopped(handle), "{\"data\": {}}");
}

TEST_F(RecordingCInterfaceTest, SncPayloadsWithEveryWrittenKey)
{
    // The codes select the scaled and unscaled keys of all three channels plus button and
    // timeStamp, and is_data_needed asks for SNC data while recording.
    ASSERT_TRUE(Start(handle, "{}", {0, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_TRUE(is_data_needed(handle, 0));
    const std::vector<Snc16Samples> packages = {Snc16Pattern(0), Snc16Pattern(1)};
    Feed(handle, SncPayload16(packages[0], kButtonBit | 0x10, true));
    Feed(handle, SncPayload16(packages[1], 0x20, true));
    // Keys come out in alphabetical order; two packages with stamps kButtonBit | 0x10 and 0x20
    // give button [1, 0] and timeStamp [2147483664, 32].
    const std::string expected = "{\"data\": {\"snc\": {\"1\": " + Numbers(SncChannel(packages, 0, false))
        + ", \"1_no_factor\": " + Numbers(SncChannel(packages, 0, true)) + ", \"2\": " + Numbers(SncChannel(packages, 1, false))
        + ", \"2_no_factor\": " + Numbers(SncChannel(packages, 1, true)) + ", \"3\": " + Numbers(SncChannel(packages, 2, false))
        + ", \"3_no_factor\": " + Numbers(SncChannel(packages, 2, true))
        + ", \"button\": [1, 0], \"timeStamp\": [2147483664, 32]}}}";
    EXPECT_EQ(Stopped(handle), expected);
    // Once stopped, SNC data is no longer asked for.
    EXPECT_FALSE(is_data_needed(handle, 0));
}

TEST_F(RecordingCInterfaceTest, ThreeScaledChannelsOfTwoPackages)
{
    // Codes 3, 4 and 5 give only the three scaled channels, so the document holds nothing else.
    ASSERT_TRUE(Start(handle, "{}", {3, 4, 5}));
    Feed(handle, SncPayload16(Snc16Pattern(3), 1, true));
    Feed(handle, SncPayload16(Snc16Pattern(4), 2, true));
    const auto document = JsonText::Parse(Stopped(handle));
    ASSERT_TRUE(document.is_object());
    ASSERT_EQ(document.size(), 1u) << "only \"data\"";
    const auto& data = document.at("data");
    ASSERT_EQ(data.size(), 1u) << "only \"snc\"";
    const auto& snc = data.at("snc");
    ASSERT_EQ(snc.size(), 3u);
    for (const char* key : {"1", "2", "3"}) {
        // Two packages give 36 values per channel.
        EXPECT_EQ(snc.at(key).size(), 36u) << "channel " << key;
    }
}

TEST_F(RecordingCInterfaceTest, RawAccelerometerAndGyroscopeKeys)
{
    // The codes select every acc and gyro key; during the recording is_data_needed answers true
    // for kinds 3 and 4.
    std::initializer_list<int> codes = {9, 11, 12, 13, 14, 15, 16, 17, 18, 20, 21, 22, 23, 24, 25, 26};
    ASSERT_TRUE(Start(handle, "{}", codes));
    EXPECT_TRUE(is_data_needed(handle, 3));
    EXPECT_TRUE(is_data_needed(handle, 4));
    const ImuSamples acc = ImuPattern(0);
    const ImuSamples gyro = ImuPattern(1);
    Feed(handle, AccRawPayload(acc, 5));
    Feed(handle, GyroPayload(gyro, kButtonBit | 6));
    auto stream = [](const ImuSamples& samples, float scale, const char* button, const char* stamp) {
        return "{\"1\": " + Numbers(ImuAxis(samples, 0, scale)) + ", \"1_no_factor\": " + Numbers(ImuAxis(samples, 0, 0.0f))
            + ", \"2\": " + Numbers(ImuAxis(samples, 1, scale)) + ", \"2_no_factor\": " + Numbers(ImuAxis(samples, 1, 0.0f))
            + ", \"3\": " + Numbers(ImuAxis(samples, 2, scale)) + ", \"3_no_factor\": " + Numbers(ImuAxis(samples, 2, 0.0f))
            + ", \"button\": " + button + ", \"timeStamp\": " + stamp + "}";
    };
    // acc is divided by 8192 and gyro by 16.384; gyro's stamp keeps its button bit (0x80000006 is
    // 2147483654), while acc's stamp 5 has none, so its button is 0.
    EXPECT_EQ(Stopped(handle), "{\"data\": {\"acc\": " + stream(acc, 8192.0f, "[0]", "[5]")
                                   + ", \"gyro\": " + stream(gyro, 16.384f, "[1]", "[2147483654]") + "}}");
}

TEST_F(RecordingCInterfaceTest, SharedButtonOfAllStreams)
{
    // Code 27 alone records only the button flags; each stream gets the same list, built in
    // arrival order from all three payloads whichever stream carried them.
    ASSERT_TRUE(Start(handle, "{}", {27}));
    Feed(handle, SncPayload16(Snc16Pattern(0), kButtonBit, true));
    Feed(handle, AccRawPayload(ImuPattern(0), 1));
    Feed(handle, GyroPayload(ImuPattern(0), kButtonBit | 2));
    EXPECT_EQ(Stopped(handle),
              "{\"data\": {\"acc\": {\"button\": [1, 0, 1]}, \"gyro\": {\"button\": [1, 0, 1]}, \"snc\": {\"button\": [1, 0, 1]}}}");
}

TEST_F(RecordingCInterfaceTest, PressureValues)
{
    // A value before the start is not recorded, which is why 0.75 is absent below.
    record_pressure(handle, 0.75f);
    ASSERT_TRUE(Start(handle, "{\"kind\":\"pressure\"}", {31}));
    EXPECT_TRUE(is_data_needed(handle, 7));
    record_pressure(handle, 0.1f);
    record_pressure(handle, 0.0f);
    // Metadata keys are merged with "data" in alphabetical order, so "kind" follows it.
    EXPECT_EQ(Stopped(handle), "{\"data\": {\"pressure\": [0.10000000149011612, 0]}, \"kind\": \"pressure\"}");
}

TEST_F(RecordingCInterfaceTest, EventsWithNamesNeedingEscapes)
{
    // An event before the start is dropped.
    record_event(handle, 0, "too early");
    const auto beforeStart = std::chrono::steady_clock::now();
    ASSERT_TRUE(Start(handle, "{}", {3}));
    record_event(handle, 0, "Tap \"one\"\t\\");
    // Kind 1 goes to "button" and kind 0 to "gesture"; the name mixes a newline, a control byte
    // and U+2029, all of which must come out as escapes.
    record_event(handle, 1, "press\n\x1f\xe2\x80\xa9");
    record_event(handle, 0, "Thumb");
    // Measured after the last event, so it bounds every recorded time from above.
    const double sinceBeforeStart =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - beforeStart).count();
    const std::string json = Stopped(handle);
    EXPECT_EQ(WithoutTimes(json),
              "{\"data\": {\"button\": [{\"name\": \"press\\n\\u001f\\u2029\", \"timeStamp\": T}], "
              "\"gesture\": [{\"name\": \"Tap \\\"one\\\"\\t\\\\\", \"timeStamp\": T}, {\"name\": \"Thumb\", \"timeStamp\": T}]}}");
    // Seconds since the start on the steady clock: in the order the events came, and
    // within the time this test measured around them, however long that was.
    const auto document = JsonText::Parse(json);
    const auto& gestures = document.at("data").at("gesture");
    const auto& buttons = document.at("data").at("button");
    ASSERT_EQ(gestures.size(), 2u);
    ASSERT_EQ(buttons.size(), 1u);
    const double times[] = {gestures.at(0).at("timeStamp").get<double>(), buttons.at(0).at("timeStamp").get<double>(),
                            gestures.at(1).at("timeStamp").get<double>()};
    // Times start at 0 or later, follow the order the events came in across both lists, and stay
    // within the measured span.
    EXPECT_GE(times[0], 0.0);
    EXPECT_LE(times[0], times[1]);
    EXPECT_LE(times[1], times[2]);
    EXPECT_LE(times[2], sinceBeforeStart);
}

TEST_F(RecordingCInterfaceTest, SecondHandlesJson)
{
    // Two handles record at once, each with its own metadata and value.
    const ComputationHandle second = Create();
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(Start(handle, "{\"n\":1}", {31}));
    ASSERT_TRUE(Start(second, "{\"n\":2}", {31}));
    record_pressure(handle, 0.5f);
    record_pressure(second, 0.25f);
    stop_recording(handle);
    stop_recording(second);

    const char* first = get_json_recording(handle);
    ASSERT_NE(first, nullptr);
    // Copied before the next get_json_recording call, which could replace the text this pointer
    // shows.
    const std::string firstJson = first;
    EXPECT_EQ(firstJson, "{\"data\": {\"pressure\": [0.5]}, \"n\": 1}");
    const char* secondText = get_json_recording(second);
    ASSERT_NE(secondText, nullptr);
    EXPECT_EQ(std::string(secondText), "{\"data\": {\"pressure\": [0.25]}, \"n\": 2}");
    // fill_json_buffer on the first handle still matches after the second handle's fetches.
    EXPECT_EQ(Filled(handle), firstJson);
    EXPECT_EQ(Filled(second), "{\"data\": {\"pressure\": [0.25]}, \"n\": 2}");
}

TEST_F(RecordingCInterfaceTest, TextOfAnEndedThreadStaysValidUntilTheNextCall)
{
    ASSERT_TRUE(Start(handle, "{\"n\":1}", {31}));
    record_pressure(handle, 0.5f);
    stop_recording(handle);

    const char* fetched = nullptr;
    // The thread fetches a text and ends; its pointer must stay readable after the join.
    std::thread([&] { fetched = get_json_recording(handle); }).join();
    ASSERT_NE(fetched, nullptr);
    EXPECT_EQ(std::string(fetched), "{\"data\": {\"pressure\": [0.5]}, \"n\": 1}")
        << "the text of a thread that has ended";
    // The next call from any thread frees it; this one's own text is not disturbed.
    EXPECT_EQ(Json(handle), "{\"data\": {\"pressure\": [0.5]}, \"n\": 1}");
}

TEST_F(RecordingCInterfaceTest, TextsFetchedWhileAThreadEndsStayValidUntilTheNextCall)
{
    const ComputationHandle second = Create();
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(Start(handle, "{\"n\":1}", {31}));
    stop_recording(handle);
    ASSERT_TRUE(Start(second, "{\"n\":2}", {31}));
    stop_recording(second);
    const std::string firstJson = "{\"data\": {}, \"n\": 1}";
    const std::string secondJson = "{\"data\": {}, \"n\": 2}";

    // Whether the thread fetched before its end decides whether the library's own
    // per-thread state is built before the host's object ends or while it ends.
    for (const bool fetchedBefore : {true, false}) {
        ThreadEndFetches fetches;
        fetches.handles[0] = handle;
        fetches.handles[1] = second;
        g_threadEndFetches = &fetches;
        std::string fetchedInBody;
        std::thread([&] {
            // Built on the first pass through this line, before any fetch in the body, so it is
            // destroyed after whatever per-thread state that fetch created.
            thread_local FetchesAtThreadEnd atEnd;
            if (fetchedBefore) {
                fetchedInBody = Json(second);
            }
        }).join();
        // Cleared only after the join, since the destructor reads it at thread end.
        g_threadEndFetches = nullptr;
        // Without the body fetch, the string stays empty.
        EXPECT_EQ(fetchedInBody, fetchedBefore ? secondJson : "") << "fetched before: " << fetchedBefore;
        // Both texts read in the destructor are whole, whichever order the per-thread states were
        // built in.
        EXPECT_EQ(fetches.read, (std::vector<std::string>{firstJson, secondJson}))
            << "fetched before: " << fetchedBefore;
        ASSERT_NE(fetches.kept, nullptr) << "fetched before: " << fetchedBefore;
        EXPECT_EQ(std::string(fetches.kept), firstJson)
            << "the last text of an ended thread, before the next call; fetched before: " << fetchedBefore;
        // The next call frees the ended thread's text; its own comes back whole.
        EXPECT_EQ(Json(second), secondJson) << "fetched before: " << fetchedBefore;
    }
}

TEST_F(RecordingCInterfaceTest, ThreadsDoNotReplaceEachOthersText)
{
    const ComputationHandle second = Create();
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(Start(handle, "{\"n\":1}", {31}));
    ASSERT_TRUE(Start(second, "{\"n\":2}", {31}));
    stop_recording(handle);
    stop_recording(second);

    // This thread's pointer must survive another thread's three fetches on a different handle.
    const char* mine = get_json_recording(handle);
    ASSERT_NE(mine, nullptr);
    std::string others;
    std::thread([&] {
        for (int i = 0; i < 3; ++i) {
            const char* text = get_json_recording(second);
            others = text != nullptr ? text : "<NULL>";
        }
    }).join();
    EXPECT_EQ(others, "{\"data\": {}, \"n\": 2}");
    EXPECT_EQ(std::string(mine), "{\"data\": {}, \"n\": 1}") << "another thread's calls replaced this thread's text";
}

TEST_F(RecordingCInterfaceTest, BadInputNeitherCrashesNorThrows)
{
    // Metadata that is deeply nested, unbalanced, not valid UTF-8, holds surrogates in raw or
    // escaped form, or is empty; each must still start a recording without crashing.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::string deepObject = [] {
        std::string text;
        for (int i = 0; i < 5000; ++i) {
            text += "{\"a\":";
        }
        return text + "1" + std::string(5000, '}');
    }();
    const std::string metadata[] = {
        deep, deepObject, std::string(100000, '{'), "{\"a\":\"\xff\"}", "\xc3\x28", "{\"a\":1}}", "{\"\xed\xa0\x80\":1}",
"\"\\ud800\"", "",
    };
    for (const auto& text : metadata) {
        ASSERT_TRUE(Start(handle, text.c_str(), {3, 27}));
        // Unusable metadata gives null while running.
        EXPECT_EQ(Json(handle), "null");
        // A name that is not valid UTF-8 is still recorded, and the expected document holds its
        // bytes unchanged.
        record_event(handle, 0, "\xff\xc0\x80");
        // Kind 7 is not recorded, and neither is anything from a three-byte payload.
        record_event(handle, 7, "unknown kind");
        Feed(handle, Bytes{0xff, 0x00, 0x13});
        EXPECT_EQ(WithoutTimes(Stopped(handle)), "{\"data\": {\"gesture\": [{\"name\": \"\xff\xc0\x80\", \"timeStamp\": T}]}}");
    }
    // Null metadata with no type list is refused.
    EXPECT_FALSE(start_recording(handle, nullptr, nullptr, 0, 0));
    record_event(handle, 0, nullptr);
    // Codes out of range start a recording that writes an empty "data".
    ASSERT_TRUE(Start(handle, "{}", {-5, 99, 32}));
    EXPECT_EQ(Stopped(handle), "{\"data\": {}}");
    // An empty type list returns true but starts nothing, so the stop leaves the metadata alone,
    // with no "data" key.
    ASSERT_TRUE(start_recording(handle, "{\"empty\":true}", nullptr, 0, 0));
    stop_recording(handle);
    EXPECT_EQ(Json(handle), "{\"empty\": true}") << "an empty type list starts no recording";
}

TEST_F(RecordingCInterfaceTest, DisabledRecordingRefusesToStart)
{
    // While disabled, starting is refused and no data is asked for; enabling again restores both.
    disable_recording(handle);
    EXPECT_FALSE(is_recording_enabled(handle));
    EXPECT_FALSE(Start(handle, "{}", {3}));
    EXPECT_FALSE(is_data_needed(handle, 0));
    EXPECT_EQ(Json(handle), "null");
    enable_recording(handle);
    EXPECT_TRUE(is_recording_enabled(handle));
    EXPECT_TRUE(Start(handle, "{}", {3}));
    EXPECT_TRUE(is_data_needed(handle, 0));
}

TEST(RecordingCInterfaceNullHandle, NeutralResults)
{
    // Every call accepts a null handle: fetches give null, start and the enabled check give false,
    // and the rest return without effect.
    EXPECT_EQ(get_json_recording(nullptr), nullptr);
    EXPECT_EQ(fill_json_buffer(nullptr), nullptr);
    const int types[] = {3};
    EXPECT_FALSE(start_recording(nullptr, "{}", types, 1, 0));
    EXPECT_FALSE(is_recording_enabled(nullptr));
    enable_recording(nullptr);
    disable_recording(nullptr);
    stop_recording(nullptr);
    record_pressure(nullptr, 1.0f);
    record_event(nullptr, 0, "x");
    free_shared_buffer(nullptr);
}
