/*
 * Exercises DataRecorder with a fake clock and a log sink, checking the JSON text it builds, the
 * float lists GetSignals returns and the data types it asks for. Each test starts a recording with
 * metadata, a list of RecordingDataType codes and a time limit in seconds. It then feeds SNC, IMU,
 * pressure and event records, stops, and compares the document byte for byte. Helpers build
 * records with known values and print the expected numbers with "%.17g". Time moves only through
 * Advance, so event times and limits are exact.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Computation/DataRecorder.h"
#include "Computation/JsonText.h"

using namespace Tolva::Computation;

namespace {

// Bit 31 of a record's time stamp, which the recorder reads as the button state; OR it into any
// stamp to press the button.
constexpr std::uint32_t kButtonBit = 0x80000000u;

// Casts each int to RecordingDataType without a range check, so tests can pass codes such as -3 or
// 40 that no enumerator names.
std::vector<RecordingDataType> Types(std::initializer_list<int> codes)
{
    std::vector<RecordingDataType> types;
    for (const int code : codes) {
        types.push_back(static_cast<RecordingDataType>(code));
    }
    return types;
}

// Gives the codes first through last inclusive; TypeRange(9, 17) gives the nine accelerometer
// codes, and first greater than last gives an empty list.
std::vector<RecordingDataType> TypeRange(int first, int last)
{
    std::vector<RecordingDataType> types;
    for (int code = first; code <= last; ++code) {
        types.push_back(static_cast<RecordingDataType>(code));
    }
    return types;
}

// The expected array text, each number through the C library's "%.17g".
std::string Numbers(const std::vector<double>& values)
{
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        char buffer[64];
        // Seventeen significant digits let a double read back unchanged, so 0.1f widened prints as
        // 0.10000000149011612 while 1.0 prints as 1.
        std::snprintf(buffer, sizeof buffer, "%.17g", values[i]);
        // The separator is a comma and a space, matching the document's array spacing; {0.5, 1}
        // becomes "[0.5, 1]".
        out += (i == 0 ? "" : ", ");
        out += buffer;
    }
    return out + "]";
}

// Packs one time stamp with three scaled and three raw channels; a channel may hold any number of
// samples, and the raw set may be left empty.
SncPackageData Snc(std::uint32_t timestamp, std::array<std::vector<float>, 3> channels,
                   std::array<std::vector<float>, 3> rawChannels)
{
    SncPackageData record;
    record.timestamp = timestamp;
    record.channels = std::move(channels);
    record.rawChannels = std::move(rawChannels);
    return record;
}

// Sample s holds x = s + 0.5, y = -s, z = s / 4 scaled, and 100 s, -100 s, s + 1 unscaled.
ImuRawPackageData Imu(PackageType type, std::uint32_t timestamp)
{
    ImuRawPackageData record(type, 0.0f);
    record.timestamp = timestamp;
    // Eight samples per record, so each IMU record adds eight values to every axis list; sample 3
    // gives scaled {3.5, -3, 0.75} and raw {300, -300, 4}.
    for (int s = 0; s < 8; ++s) {
        record.samples[s] = {s + 0.5f, -static_cast<float>(s), s / 4.0f};
        record.rawSamples[s] = {100.0f * s, -100.0f * s, s + 1.0f};
    }
    return record;
}

// Rebuilds in double the values Imu puts on one axis, where axis 0, 1 or 2 picks x, y or z and raw
// picks the unscaled set. Every value is exact in float, so these doubles equal the widened floats
// the recorder writes.
std::vector<double> ImuAxis(int axis, bool raw)
{
    std::vector<double> values;
    for (int s = 0; s < 8; ++s) {
        const double scaled[3] = {s + 0.5, -static_cast<double>(s), s / 4.0};
        const double unscaled[3] = {100.0 * s, -100.0 * s, s + 1.0};
        values.push_back(raw ? unscaled[axis] : scaled[axis]);
    }
    return values;
}

// Copies the float's bytes into an integer so floats compare by bit pattern, which also tells -0
// from 0.
std::uint32_t Bits(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Members are declared as log, now, logger, recorder, so the sink target, the clock and the logger
// all exist before the recorder is built from them.
class DataRecorderTest : public ::testing::Test {
protected:
    // The clock lambda reads the member now, so the recorder's time moves only when a test calls
    // Advance.
    DataRecorderTest()
        : logger(std::make_shared<Logger>("test", Logger::Debug)),
          recorder(logger, [this] { return now; })
    {
        // Every logged text is appended to log, trailing newline included, so tests can compare
        // exact messages.
        logger->SetSink([this](const std::string& text) { log.push_back(text); });
    }

    void Advance(double seconds)
    {
        // Converts seconds to whole nanoseconds, truncating; Advance(2.5) adds 2500000000 ns.
        now += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
    }

    std::string Stopped()
    {
        // A false stop marks the test failed but goes on, so the text is read either way.
        EXPECT_TRUE(recorder.StopRecording());
        return recorder.GetJsonRecording();
    }

    std::vector<std::string> log;
    // Starts at one second rather than zero, so the expected event times show they are measured
    // from the recording's start: 2.5 s after a start reads 2.5.
    std::chrono::nanoseconds now{1000000000};
    std::shared_ptr<Logger> logger;
    DataRecorder recorder;
};

} // namespace

// A recorder that never recorded writes "null", starts enabled, and returns false when stopped
// with nothing running.
TEST_F(DataRecorderTest, NewRecorderWritesNull)
{
    EXPECT_EQ(recorder.GetJsonRecording(), "null");
    EXPECT_TRUE(recorder.IsEnabled());
    EXPECT_FALSE(recorder.StopRecording());
    EXPECT_EQ(recorder.GetJsonRecording(), "null");
}

// While running, the text is the metadata re-serialized with keys sorted by byte and ", " and ": "
// spacing, or null when the metadata is not valid JSON or valid UTF-8. After the stop, object
// metadata gains a "data" member that replaces any existing one, and other metadata gives an
// object with data alone.
TEST_F(DataRecorderTest, MetadataIsReformattedAndMergedWithData)
{
    const struct {
        const char* metadata;
        const char* whileRunning;
        const char* stopped;
    } cases[] = {
        {"{\"a\":1}", "{\"a\": 1}", "{\"a\": 1, \"data\": {}}"},
        {"{}", "{}", "{\"data\": {}}"},
        {"{\"z\":true,\"a\":[1,2],\"data\":5,\"dz\":\"x\",\"Data\":null}",
         "{\"Data\": null, \"a\": [1, 2], \"data\": 5, \"dz\": \"x\", \"z\": true}",
         "{\"Data\": null, \"a\": [1, 2], \"data\": {}, \"dz\": \"x\", \"z\": true}"},
        {"{\"user\":\"\\u00e9\\n\",\"id\":12345678901234567890}",
         "{\"id\": 1.2345678901234567e+19, \"user\": \"\xc3\xa9\\n\"}",
         "{\"data\": {}, \"id\": 1.2345678901234567e+19, \"user\": \"\xc3\xa9\\n\"}"},
        // Keys differing only after a NUL byte stay whole and apart.
        {"{\"a\\u0000b\":1,\"a\\u0000c\":2}", "{\"a\\u0000b\": 1, \"a\\u0000c\": 2}",
         "{\"a\\u0000b\": 1, \"a\\u0000c\": 2, \"data\": {}}"},
        {"[1,2]", "[1, 2]", "{\"data\": {}}"},
        {"\"text\"", "\"text\"", "{\"data\": {}}"},
        {"NeverMind", "null", "{\"data\": {}}"},
        {"", "null", "{\"data\": {}}"},
        {"{\"a\":1", "null", "{\"data\": {}}"},
        {"{\"a\":\"\xff\"}", "null", "{\"data\": {}}"},
        {"{\"\xc3\":1}", "null", "{\"data\": {}}"},
    };
    // ASSERT on the start ends the test at the first refused start, since every later comparison
    // would read a stale document.
    for (const auto& c : cases) {
        ASSERT_TRUE(recorder.StartRecording(c.metadata, Types({3}), 0)) << c.metadata;
        EXPECT_EQ(recorder.GetJsonRecording(), c.whileRunning) << "while recording with metadata " << c.metadata;
        EXPECT_EQ(Stopped(), c.stopped) << "after recording with metadata " << c.metadata;
    }
}

// Nesting past the parser's limit reads as null, from 201 brackets up to 100000, and the stopped
// document still holds data alone.
TEST_F(DataRecorderTest, DeeplyNestedMetadataReadsAsNull)
{
    for (const int depth : {201, 202, 100000}) {
        const std::string metadata = std::string(depth, '[') + "1" + std::string(depth, ']');
        ASSERT_TRUE(recorder.StartRecording(metadata, Types({3}), 0));
        EXPECT_EQ(recorder.GetJsonRecording(), "null") << "depth " << depth;
        EXPECT_EQ(Stopped(), "{\"data\": {}}");
    }
    // An object around 199 nested arrays is 200 levels in all and is kept whole, while 201 array
    // levels in the loop above are not.
    const std::string allowed = "{\"a\":" + std::string(199, '[') + std::string(199, ']') + "}";
    ASSERT_TRUE(recorder.StartRecording(allowed, Types({3}), 0));
    EXPECT_EQ(Stopped(), "{\"a\": " + std::string(199, '[') + std::string(199, ']') + ", \"data\": {}}");
}

// Each SNC record adds one stamp and one button, and each channel's samples in order: scaled under
// "1" to "3", raw under the "_no_factor" keys.
TEST_F(DataRecorderTest, SncKeysWithExactTimeStamps)
{
    ASSERT_TRUE(recorder.StartRecording("{}", TypeRange(0, 8), 0));
    // 0x80001234 is 2147488308: bit 31 (the button) set.
    recorder.RecordSnc(Snc(0x80001234u, {{{0.5f, 1.0f}, {-2.0f, 0.25f}, {3.0f, 4.0f}}}, {{{1, 2}, {3, 4}, {5, 6}}}));
    recorder.RecordSnc(Snc(16, {{{0.1f}, {-0.5f}, {8.0f}}}, {{{-7}, {0}, {9}}}));
    // The stamp is written as the whole 32-bit integer, button bit included, and floats are
    // widened to double, so 0.1f prints as 0.10000000149011612; button is 1 only for the record
    // with bit 31 set.
    EXPECT_EQ(Stopped(),
              "{\"data\": {\"snc\": {"
              "\"1\": [0.5, 1, 0.10000000149011612], \"1_no_factor\": [1, 2, -7], "
              "\"2\": [-2, 0.25, -0.5], \"2_no_factor\": [3, 4, 0], "
              "\"3\": [3, 4, 8], \"3_no_factor\": [5, 6, 9], "
              "\"button\": [1, 0], \"timeStamp\": [2147488308, 16]}}}");

    // GetSignals keeps the float lists: the stamp rounded to a float's 24 bits.
    const auto& stamps = recorder.GetSignals(RecordingDataType::SncTimeStamp);
    ASSERT_EQ(stamps.size(), 2u);
    // 2147488308 needs 32 bits and a float keeps 24, so near 2^31 it rounds to a multiple of 256:
    // 2147483648 + 18 * 256 = 2147488256.
    EXPECT_EQ(stamps[0], 2147488256.0f);
    EXPECT_EQ(stamps[1], 16.0f);
    // Snc1 holds both samples of the first record and the one of the second.
    EXPECT_EQ(recorder.GetSignals(RecordingDataType::Snc1).size(), 3u);
}

TEST_F(DataRecorderTest, AppTimeStampsAreRecordedButNotWritten)
{
    // Whole milliseconds since the system clock's epoch, truncated as the recorder truncates them.
    const auto millisNow = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    // Codes 1, 10 and 19 are the app stamps of SNC, accelerometer and gyro; they fill lists but
    // add no member to data.
    ASSERT_TRUE(recorder.StartRecording("{}", Types({1, 10, 19}), 0));
    const auto before = millisNow();
    recorder.RecordSnc(Snc(1, {{{1}, {2}, {3}}}, {{{1}, {2}, {3}}}));
    recorder.RecordImuAccRaw(Imu(PackageType::ImuAccRaw, 1));
    recorder.RecordGyro(Imu(PackageType::ImuGyro, 1));
    const auto after = millisNow();
    EXPECT_EQ(Stopped(), "{\"data\": {}}");
    // Read between the two readings, however long that took. A float holds today's
    // milliseconds in steps of 2^17 ms, and rounding to it keeps their order.
    for (const auto type : {RecordingDataType::SncAppTimeStamp, RecordingDataType::AccAppTimeStamp,
                            RecordingDataType::GyroAppTimeStamp}) {
        const auto& values = recorder.GetSignals(type);
        ASSERT_EQ(values.size(), 1u);
        EXPECT_GE(values[0], static_cast<float>(before));
        EXPECT_LE(values[0], static_cast<float>(after));
    }
}

// One IMU stream for the parameterized test: a label for the test name, the package type to feed,
// the first of its nine codes, and its key under data.
struct ImuStream {
    const char* name;
    PackageType packageType;
    int firstCode;
    const char* key;
};

class DataRecorderImuTest : public DataRecorderTest, public ::testing::WithParamInterface<ImuStream> {};

// One record stamped 0x80000005 gives eight values per axis, button 1, and the stamp written whole
// as 2^31 + 5 = 2147483653.
TEST_P(DataRecorderImuTest, RawInertialKeys)
{
    const ImuStream& stream = GetParam();
    // firstCode to firstCode + 8 covers the stream's stamp, app stamp, button, three scaled and
    // three raw codes.
    ASSERT_TRUE(recorder.StartRecording("{}", TypeRange(stream.firstCode, stream.firstCode + 8), 0));
    const auto record = Imu(stream.packageType, 0x80000005u);
    // Gyro records go through RecordGyro; the accelerometer stream goes through RecordImuAccRaw.
    if (stream.packageType == PackageType::ImuGyro) {
        recorder.RecordGyro(record);
    } else {
        recorder.RecordImuAccRaw(record);
    }
    const std::string expected = std::string("{\"data\": {\"") + stream.key + "\": {"
        + "\"1\": " + Numbers(ImuAxis(0, false)) + ", \"1_no_factor\": " + Numbers(ImuAxis(0, true))
        + ", \"2\": " + Numbers(ImuAxis(1, false)) + ", \"2_no_factor\": " + Numbers(ImuAxis(1, true))
        + ", \"3\": " + Numbers(ImuAxis(2, false)) + ", \"3_no_factor\": " + Numbers(ImuAxis(2, true))
        + ", \"button\": [1], \"timeStamp\": [2147483653]}}}";
    EXPECT_EQ(Stopped(), expected);
}

// The lambda names each instance after the stream label, as Accelerometer or Gyroscope.
INSTANTIATE_TEST_SUITE_P(Streams, DataRecorderImuTest,
                         ::testing::Values(ImuStream{"Accelerometer", PackageType::ImuAccRaw, 9, "acc"},
                                           ImuStream{"Gyroscope", PackageType::ImuGyro, 18, "gyro"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Codes 3, 12 and 21 fill only the first scaled axis of each stream: one value from the SNC
// record, eight per IMU record, so two gyro records give 16, and every other code checked stays
// empty.
TEST_F(DataRecorderTest, EachStreamFeedsOnlyItsOwnCodes)
{
    ASSERT_TRUE(recorder.StartRecording("{}", Types({3, 12, 21}), 0));
    recorder.RecordSnc(Snc(0, {{{1.5f}, {2}, {3}}}, {{{4}, {5}, {6}}}));
    recorder.RecordImuAccRaw(Imu(PackageType::ImuAccRaw, 0));
    recorder.RecordGyro(Imu(PackageType::ImuGyro, 0));
    recorder.RecordGyro(Imu(PackageType::ImuGyro, 0));
    EXPECT_EQ(recorder.GetSignals(RecordingDataType::Snc1), std::vector<float>{1.5f});
    EXPECT_EQ(recorder.GetSignals(RecordingDataType::Acc1).size(), 8u);
    EXPECT_EQ(recorder.GetSignals(RecordingDataType::Gyro1).size(), 16u);
    for (const int code : {0, 2, 4, 5, 6, 9, 11, 13, 18, 22, 27}) {
        EXPECT_TRUE(recorder.GetSignals(static_cast<RecordingDataType>(code)).empty()) << "code " << code;
    }
}

// Stamps kButtonBit | 7, 7 and kButtonBit give 1, 0, 1 in SNC, accelerometer, gyro order. Code 27
// takes one value per record from every stream and writes that shared list as the button of all
// three streams, with or without their own button codes.
TEST_F(DataRecorderTest, SharedButtonTypeReplacesEveryStreamsButton)
{
    const struct {
        std::vector<RecordingDataType> types;
        const char* document;
    } cases[] = {
        {Types({2}), "{\"data\": {\"snc\": {\"button\": [1]}}}"},
        {Types({11}), "{\"data\": {\"acc\": {\"button\": [0]}}}"},
        {Types({2, 11, 27}),
         "{\"data\": {\"acc\": {\"button\": [1, 0, 1]}, \"gyro\": {\"button\": [1, 0, 1]}, \"snc\": {\"button\": [1, 0, 1]}}}"},
        {Types({27}),
         "{\"data\": {\"acc\": {\"button\": [1, 0, 1]}, \"gyro\": {\"button\": [1, 0, 1]}, \"snc\": {\"button\": [1, 0, 1]}}}"},
    };
    // Each case starts afresh, so earlier button values never leak into the next document.
    for (const auto& c : cases) {
        ASSERT_TRUE(recorder.StartRecording("{}", c.types, 0));
        recorder.RecordSnc(Snc(kButtonBit | 7, {{{1}, {2}, {3}}}, {{{1}, {2}, {3}}}));
        recorder.RecordImuAccRaw(Imu(PackageType::ImuAccRaw, 7));
        recorder.RecordGyro(Imu(PackageType::ImuGyro, kButtonBit));
        EXPECT_EQ(Stopped(), c.document);
    }
}

// The button is bit 31 of the time stamp alone: the bits below it, bit 30 among
// them, are the band's clock.
TEST_F(DataRecorderTest, ButtonIsBitThirtyOneAlone)
{
    const struct {
        std::uint32_t timestamp;
        float button;
    } cases[] = {
        {0x00000000u, 0.0f}, {0x40000000u, 0.0f}, {0x7FFFFFFFu, 0.0f}, {0x00000001u, 0.0f},
        {0x80000000u, 1.0f}, {0xC0000000u, 1.0f}, {0xBFFFFFFFu, 1.0f}, {0xFFFFFFFFu, 1.0f},
    };
    // Codes 2, 11, 20 and 27 request the three stream buttons and the shared one, so every stamp
    // passes through all four lists.
    ASSERT_TRUE(recorder.StartRecording("{}", Types({2, 11, 20, 27}), 0));
    std::vector<float> expected;
    for (const auto& c : cases) {
        recorder.RecordSnc(Snc(c.timestamp, {{{1}, {2}, {3}}}, {{{1}, {2}, {3}}}));
        recorder.RecordImuAccRaw(Imu(PackageType::ImuAccRaw, c.timestamp));
        recorder.RecordGyro(Imu(PackageType::ImuGyro, c.timestamp));
        expected.push_back(c.button);
    }
    for (const auto type : {RecordingDataType::SncButton, RecordingDataType::AccButton, RecordingDataType::GyroButton}) {
        EXPECT_EQ(recorder.GetSignals(type), expected) << "stream button code " << static_cast<int>(type);
    }
    std::vector<float> shared;
    // Three shared entries per case, since each case feeds one record of each of the three
    // streams.
    for (const float button : expected) {
        shared.insert(shared.end(), 3, button);
    }
    EXPECT_EQ(recorder.GetSignals(RecordingDataType::Button), shared) << "one value per record of every stream";
}

// Pressure recorded before the start is dropped; code 31 makes the recorder ask for pressure until
// the stop, values are widened to double, and -0 stays -0.
TEST_F(DataRecorderTest, PressureValuesWidenedFromFloat)
{
    recorder.RecordPressure(0.5f);
    ASSERT_TRUE(recorder.StartRecording("{\"k\":\"v\"}", Types({31}), 0));
    EXPECT_TRUE(recorder.IsDataNeeded(DataType::Pressure));
    recorder.RecordPressure(0.1f);
    recorder.RecordPressure(1.0f);
    recorder.RecordPressure(-0.0f);
    EXPECT_EQ(Stopped(), "{\"data\": {\"pressure\": [0.10000000149011612, 1, -0]}, \"k\": \"v\"}");
    EXPECT_FALSE(recorder.IsDataNeeded(DataType::Pressure));
}

TEST_F(DataRecorderTest, EventsWithEscapedNamesAndTimes)
{
    recorder.RecordEvent(EventType::Gesture, "before");
    ASSERT_TRUE(recorder.StartRecording("{}", Types({3}), 0));
    Advance(2.5);
    recorder.RecordEvent(EventType::Gesture, "Index\"Tap\\\n");
    Advance(0.75);
    recorder.RecordEvent(EventType::Button, "press\x01\xe2\x80\xa8/\xc3\xa9\xff");
    recorder.RecordEvent(EventType::Gesture, "Thumb");
    // Each event is also logged with its time; 2.5 + 0.75 gives 3.25, exact in binary.
    EXPECT_EQ(log.back(), "Event recorded: Thumb at time 3.25 seconds\n");
    EXPECT_EQ(Stopped(),
              "{\"data\": {"
              "\"button\": [{\"name\": \"press\\u0001\\u2028/\xc3\xa9\xff\", \"timeStamp\": 3.25}], "
              "\"gesture\": [{\"name\": \"Index\\\"Tap\\\\\\n\", \"timeStamp\": 2.5}, "
              "{\"name\": \"Thumb\", \"timeStamp\": 3.25}]}}");
    // An event after the stop leaves the finished document as it was.
    recorder.RecordEvent(EventType::Gesture, "after");
    EXPECT_EQ(recorder.GetJsonRecording().find("after"), std::string::npos);
}

// Data members come out sorted by byte, acc, button, gesture, gyro, pressure, snc, whatever order
// the records arrived in. The metadata keys b and zz sort around data.
TEST_F(DataRecorderTest, DataMembersInByteOrder)
{
    ASSERT_TRUE(recorder.StartRecording("{\"zz\":0,\"b\":0}", Types({3, 12, 21, 31}), 0));
    recorder.RecordSnc(Snc(0, {{{1}, {2}, {3}}}, {{{1}, {2}, {3}}}));
    recorder.RecordGyro(Imu(PackageType::ImuGyro, 0));
    recorder.RecordImuAccRaw(Imu(PackageType::ImuAccRaw, 0));
    recorder.RecordPressure(0.25f);
    recorder.RecordEvent(EventType::Gesture, "g");
    recorder.RecordEvent(EventType::Button, "b");
    const std::string axis = Numbers(ImuAxis(0, false));
    EXPECT_EQ(Stopped(),
              "{\"b\": 0, \"data\": {\"acc\": {\"1\": " + axis + "}, "
              "\"button\": [{\"name\": \"b\", \"timeStamp\": 0}], "
              "\"gesture\": [{\"name\": \"g\", \"timeStamp\": 0}], "
              "\"gyro\": {\"1\": " + axis + "}, \"pressure\": [0.25], \"snc\": {\"1\": [1]}}, \"zz\": 0}");
}

// With a 5 s limit, signals are needed while the elapsed time is at most 5 s; past it, the gyro
// record is dropped, yet the event at 5.5 s is kept.
TEST_F(DataRecorderTest, TimeLimitStopsSignalsButNotEvents)
{
    ASSERT_TRUE(recorder.StartRecording("{}", Types({20}), 5));
    EXPECT_TRUE(recorder.IsDataNeeded(DataType::ImuGyro));
    recorder.RecordGyro(Imu(PackageType::ImuGyro, kButtonBit));
    Advance(5.0);
    EXPECT_TRUE(recorder.IsDataNeeded(DataType::ImuGyro)) << "the limit itself still counts";
    recorder.RecordGyro(Imu(PackageType::ImuGyro, 0));
    Advance(0.5);
    EXPECT_FALSE(recorder.IsDataNeeded(DataType::ImuGyro));
    recorder.RecordGyro(Imu(PackageType::ImuGyro, kButtonBit));
    recorder.RecordEvent(EventType::Button, "late");
    EXPECT_EQ(Stopped(), "{\"data\": {\"button\": [{\"name\": \"late\", \"timeStamp\": 5.5}], \"gyro\": {\"button\": [1, 0]}}}");

    ASSERT_TRUE(recorder.StartRecording("{}", Types({20}), 5));
    EXPECT_TRUE(recorder.IsDataNeeded(DataType::ImuGyro)) << "a new start restarts the timer";
}

// A negative limit starts a recording that takes no signals, SNC and pressure alike, yet still
// keeps events.
TEST_F(DataRecorderTest, NegativeLimitRecordsOnlyEvents)
{
    ASSERT_TRUE(recorder.StartRecording("{}", Types({3, 31}), -1));
    EXPECT_FALSE(recorder.IsDataNeeded(DataType::Snc));
    recorder.RecordSnc(Snc(0, {{{1}, {2}, {3}}}, {{{1}, {2}, {3}}}));
    recorder.RecordPressure(0.5f);
    recorder.RecordEvent(EventType::Gesture, "g");
    EXPECT_EQ(Stopped(), "{\"data\": {\"gesture\": [{\"name\": \"g\", \"timeStamp\": 0}]}}");
}

// A start while recording or while disabled returns false and leaves the running recording's
// metadata, codes and start time as they were.
TEST_F(DataRecorderTest, RefusedStartChangesNothing)
{
    ASSERT_TRUE(recorder.StartRecording("{\"a\":1}", Types({20}), 5));
    recorder.RecordGyro(Imu(PackageType::ImuGyro, kButtonBit));
    Advance(4.0);
    EXPECT_FALSE(recorder.StartRecording("{\"b\":2}", Types({3}), 100));
    recorder.Disable();
    EXPECT_FALSE(recorder.StartRecording("{\"c\":3}", Types({3}), 100));
    recorder.Enable();
    EXPECT_EQ(recorder.GetJsonRecording(), "{\"a\": 1}");
    Advance(2.0);
    // Six seconds after the real start: past its limit of 5 s, whatever the refused starts asked.
    EXPECT_FALSE(recorder.IsDataNeeded(DataType::ImuGyro));
    EXPECT_FALSE(recorder.IsDataNeeded(DataType::Snc));
    recorder.RecordEvent(EventType::Gesture, "g");
    EXPECT_EQ(Stopped(),
              "{\"a\": 1, \"data\": {\"gesture\": [{\"name\": \"g\", \"timeStamp\": 6}], \"gyro\": {\"button\": [1]}}}");
}

// Disable makes IsDataNeeded false and refuses events, stop and start, yet a record fed to the
// running recording is kept, and after Enable the same recording stops normally.
TEST_F(DataRecorderTest, DisabledRecorderRefusesStartStopAndEvents)
{
    ASSERT_TRUE(recorder.StartRecording("{}", Types({3}), 0));
    recorder.Disable();
    EXPECT_FALSE(recorder.IsEnabled());
    EXPECT_FALSE(recorder.IsDataNeeded(DataType::Snc));
    // A running recording keeps recording signals while disabled.
    recorder.RecordSnc(Snc(0, {{{1}, {2}, {3}}}, {{{1}, {2}, {3}}}));
    recorder.RecordEvent(EventType::Gesture, "dropped");
    log.clear();
    EXPECT_FALSE(recorder.StopRecording());
    EXPECT_FALSE(recorder.StartRecording("{}", Types({4}), 0));
    // Each refused call logs its name and then its reason, in that order, without trailing
    // newlines.
    EXPECT_EQ(log, (std::vector<std::string>{"StopRecording", "Recording is disabled", "Start recording",
                                             "Recordong is disabled"}));
    recorder.Enable();
    EXPECT_TRUE(recorder.IsDataNeeded(DataType::Snc));
    EXPECT_EQ(Stopped(), "{\"data\": {\"snc\": {\"1\": [1]}}}");
}

// Each of Enable and Disable logs one line ending in a newline, in call order.
TEST_F(DataRecorderTest, EnableAndDisableAreLoggedAtInfo)
{
    recorder.Disable();
    recorder.Enable();
    EXPECT_EQ(log, (std::vector<std::string>{"DataRecorder Turned Off\n", "DataRecorder Turned On\n"}));
}

// The cases expect the SNC codes to ask for Snc, the accelerometer codes for ImuAccRaw, the gyro
// codes for ImuGyro and 31 for Pressure. Codes 27 to 30 and codes outside the enumeration ask for
// nothing.
TEST_F(DataRecorderTest, DataNeedFollowsTheRecordedCodes)
{
    const struct {
        int code;
        DataType needed;
    } cases[] = {
        {0, DataType::Snc}, {1, DataType::Snc}, {8, DataType::Snc},
        {9, DataType::ImuAccRaw}, {10, DataType::ImuAccRaw}, {17, DataType::ImuAccRaw},
        {18, DataType::ImuGyro}, {26, DataType::ImuGyro}, {31, DataType::Pressure},
    };
    // Every DataType enumerator, so each case also checks that no other type is asked for.
    const DataType all[] = {DataType::Snc, DataType::ImuAccNorm, DataType::ImuQuaternion, DataType::ImuGyro,
                            DataType::ImuAccRaw, DataType::Navigation, DataType::Gesture, DataType::Pressure,
                            DataType::EmbeddedLevitap};
    for (const auto& c : cases) {
        ASSERT_TRUE(recorder.StartRecording("{}", Types({c.code}), 0));
        for (const DataType type : all) {
            EXPECT_EQ(recorder.IsDataNeeded(type), type == c.needed)
                << "code " << c.code << ", data type " << static_cast<int>(type);
        }
        // The stop's result is not checked; only the data need is under test.
        recorder.StopRecording();
    }
    for (const int code : {27, 28, 29, 30, 40, -1}) {
        ASSERT_TRUE(recorder.StartRecording("{}", Types({code}), 0));
        for (const DataType type : all) {
            EXPECT_FALSE(recorder.IsDataNeeded(type)) << "code " << code;
        }
        recorder.StopRecording();
    }
}

// An empty list returns true without starting a recording, so the stop after it fails. Unknown
// codes alone still start one that keeps events, and code 1 alone keeps app stamps the document
// omits, so data is empty.
TEST_F(DataRecorderTest, RecordingStateFollowsTheTypes)
{
    EXPECT_TRUE(recorder.StartRecording("{}", {}, 0)) << "an empty list starts nothing, yet succeeds";
    EXPECT_FALSE(recorder.StopRecording());
    EXPECT_TRUE(recorder.StartRecording("{}", Types({40, -3}), 0));
    recorder.RecordEvent(EventType::Gesture, "g");
    recorder.RecordSnc(Snc(0, {{{1}, {2}, {3}}}, {{{1}, {2}, {3}}}));
    EXPECT_EQ(Stopped(), "{\"data\": {\"gesture\": [{\"name\": \"g\", \"timeStamp\": 0}]}}");
    EXPECT_TRUE(recorder.StartRecording("{}", Types({1}), 0));
    recorder.RecordSnc(Snc(0, {{{1}, {2}, {3}}}, {{{1}, {2}, {3}}}));
    EXPECT_EQ(Stopped(), "{\"data\": {}}");
}

// A channel may carry 27 samples with no raw samples; scaled lists take all 27, raw lists stay
// empty, and stamp, stream button and shared button take one value per record.
TEST_F(DataRecorderTest, TwentyFourBitSncPackage)
{
    ASSERT_TRUE(recorder.StartRecording("{}", Types({0, 2, 3, 4, 5, 6, 7, 8, 27}), 0));
    std::array<std::vector<float>, 3> channels;
    for (auto& channel : channels) {
        channel.assign(27, 0.125f);
    }
    recorder.RecordSnc(Snc(0, channels, {}));
    for (const auto type : {RecordingDataType::Snc1, RecordingDataType::Snc2, RecordingDataType::Snc3}) {
        EXPECT_EQ(recorder.GetSignals(type).size(), 27u);
    }
    for (const auto type : {RecordingDataType::Snc1NoFactor, RecordingDataType::Snc2NoFactor, RecordingDataType::Snc3NoFactor}) {
        EXPECT_TRUE(recorder.GetSignals(type).empty());
    }
    for (const auto type : {RecordingDataType::SncTimeStamp, RecordingDataType::SncButton, RecordingDataType::Button}) {
        EXPECT_EQ(recorder.GetSignals(type), std::vector<float>{0.0f});
    }
}

// FSR and neural output fill lists even when no recording runs. Of the four updates, only the
// first, seven lists with two values in the sixth, adds to the pair; six lists, three values or an
// empty sixth add nothing.
TEST_F(DataRecorderTest, SignalsOutsideTheDocument)
{
    recorder.RecordFSR(7);
    recorder.UpdateTensorFlowOutput({{}, {}, {}, {}, {}, {0.25f, 0.75f}, {}});
    recorder.UpdateTensorFlowOutput({{}, {}, {}, {}, {}, {1.0f, 2.0f}});
    recorder.UpdateTensorFlowOutput({{}, {}, {}, {}, {}, {1.0f, 2.0f, 3.0f}, {}});
    recorder.UpdateTensorFlowOutput({{}, {}, {}, {}, {}, {}, {}});
    EXPECT_EQ(recorder.GetSignals(RecordingDataType::Fsr), std::vector<float>{7.0f});
    EXPECT_EQ(recorder.GetSignals(RecordingDataType::NeuralOutputSncA), std::vector<float>{0.25f});
    EXPECT_EQ(recorder.GetSignals(RecordingDataType::NeuralOutputSncB), std::vector<float>{0.75f});

    ASSERT_TRUE(recorder.StartRecording("{}", Types({28, 29, 30}), 0));
    EXPECT_TRUE(recorder.GetSignals(RecordingDataType::Fsr).empty()) << "a start empties every list";
    recorder.RecordFSR(-2);
    recorder.UpdateTensorFlowOutput({{}, {}, {}, {}, {}, {0.5f, 1.5f}, {}});
    // Codes 28 to 30 fill lists but add no member under data.
    EXPECT_EQ(Stopped(), "{\"data\": {}}");
    EXPECT_EQ(recorder.GetSignals(RecordingDataType::Fsr), std::vector<float>{-2.0f}) << "lists survive a stop";
}

// After a long recording over all 32 codes, a new start must release the storage of each list and
// of the document text, not only empty them.
TEST_F(DataRecorderTest, NewStartGivesBackTheStorageOfTheLastRecording)
{
    ASSERT_TRUE(recorder.StartRecording("{}", TypeRange(0, 31), 0));
    for (std::uint32_t i = 0; i < 500; ++i) {
        recorder.RecordSnc(Snc(i, {{{1, 2}, {3, 4}, {5, 6}}}, {{{7, 8}, {9, 10}, {11, 12}}}));
        recorder.RecordImuAccRaw(Imu(PackageType::ImuAccRaw, i));
        recorder.RecordGyro(Imu(PackageType::ImuGyro, i));
        recorder.RecordPressure(0.5f);
        recorder.RecordFSR(3);
        recorder.UpdateTensorFlowOutput({{}, {}, {}, {}, {}, {0.25f, 0.75f}, {}});
    }
    // 500 rounds of every stream give a text over 100000 characters, so kept buffers would show in
    // the capacity checks.
    const std::size_t longText = Stopped().size();
    ASSERT_GT(longText, 100000u);

    ASSERT_TRUE(recorder.StartRecording("{}", Types({3}), 0));
    for (int code = 0; code < DataRecorder::NumOfRecordingTypes; ++code) {
        EXPECT_EQ(recorder.GetSignals(static_cast<RecordingDataType>(code)).capacity(), 0u)
            << "code " << code << " keeps the storage of the last recording";
    }
    EXPECT_LT(recorder.GetJsonRecording().capacity(), 1000u) << "the text keeps the storage of the last document";
}

// Codes outside 0 to 31, down to the smallest int, read as empty lists, and the unknown code 32 in
// the start list does not stop Snc1 recording.
TEST_F(DataRecorderTest, GetSignalsOutsideTheCodesIsEmpty)
{
    ASSERT_TRUE(recorder.StartRecording("{}", Types({3, 32}), 0));
    recorder.RecordSnc(Snc(0, {{{1}, {2}, {3}}}, {{{1}, {2}, {3}}}));
    for (const int code : {-1, 32, 33, 1000, -2147483647 - 1}) {
        EXPECT_TRUE(recorder.GetSignals(static_cast<RecordingDataType>(code)).empty()) << "code " << code;
    }
    EXPECT_EQ(recorder.GetSignals(RecordingDataType::Snc1).size(), 1u);
}

// Writes 200 random SNC records and pressures, parses the document back, and checks each value
// against the list GetSignals holds and each stamp against the one sent.
TEST_F(DataRecorderTest, DocumentReadsBackToIdenticalBits)
{
    ASSERT_TRUE(recorder.StartRecording("{\"run\":1}", Types({0, 3, 4, 5, 6, 7, 8, 31}), 0));
    // The fixed seed 7 makes the values the same on every run.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> scaled(-1.0f, 1.0f);
    std::uniform_int_distribution<int> raw(-32768, 32767);
    std::uniform_int_distribution<std::uint32_t> stamps;
    std::vector<std::uint32_t> sent;
    for (int package = 0; package < 200; ++package) {
        SncPackageData record;
        record.timestamp = stamps(random);
        sent.push_back(record.timestamp);
        for (int channel = 0; channel < 3; ++channel) {
            for (int s = 0; s < 18; ++s) {
                // Scaled values are small non-integers within plus or minus 0.001; raw values are
                // whole numbers from -32768 to 32767.
                record.channels[channel].push_back(scaled(random) * 1e-3f);
                record.rawChannels[channel].push_back(static_cast<float>(raw(random)));
            }
        }
        recorder.RecordSnc(record);
        recorder.RecordPressure(scaled(random));
    }
    const auto document = JsonText::Parse(Stopped());
    ASSERT_TRUE(document.is_object());
    EXPECT_EQ(document.at("run"), 1);
    const auto& snc = document.at("data").at("snc");
    const struct {
        const nlohmann::json& array;
        RecordingDataType type;
    } signals[] = {
        {snc.at("1"), RecordingDataType::Snc1}, {snc.at("2"), RecordingDataType::Snc2}, {snc.at("3"), RecordingDataType::Snc3},
        {snc.at("1_no_factor"), RecordingDataType::Snc1NoFactor}, {snc.at("2_no_factor"), RecordingDataType::Snc2NoFactor},
        {snc.at("3_no_factor"), RecordingDataType::Snc3NoFactor}, {document.at("data").at("pressure"), RecordingDataType::Pressure},
    };
    for (const auto& signal : signals) {
        const auto& recorded = recorder.GetSignals(signal.type);
        ASSERT_EQ(signal.array.size(), recorded.size()) << "code " << static_cast<int>(signal.type);
        for (std::size_t i = 0; i < recorded.size(); ++i) {
            // The parsed double is narrowed to float and compared by bits, so a digit lost in the
            // text would fail.
            ASSERT_EQ(Bits(static_cast<float>(signal.array[i].get<double>())), Bits(recorded[i]))
                << "code " << static_cast<int>(signal.type) << ", value " << i;
        }
    }
    const auto& stamps_read = snc.at("timeStamp");
    ASSERT_EQ(stamps_read.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        // Doubles hold every 32-bit integer exactly, so a stamp that had passed through a float
        // would differ here.
        EXPECT_EQ(stamps_read[i].get<double>(), static_cast<double>(sent[i])) << "time stamp " << i;
    }
}
