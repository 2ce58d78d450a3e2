/*
 * Exercises Parser, which cuts incoming bytes into typed, scaled package records and keeps bytes
 * of an unfinished package queued. It keeps a window of recent records per stream and records
 * statistics (RMS and package rate) from an injected clock. The ParserTest fixture collects every
 * logged error and sets the clock through now, in seconds. Feed hands HandleData's raw record
 * pointers to PackageDataPtr, so each record is freed. Tests cover stream order, splits across
 * notifications, the whole-queue length rules, rejected type bytes and what Clear keeps, then
 * random input.
 */
#include "Computation/Parser.h"
#include "PayloadBuilders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace Tolva::Computation;
using namespace Tolva::Computation::Testing;

namespace {

// The 24-bit SNC scale as a literal, so the expected values do not come from
// the parser's own constant.
constexpr float Snc24Scale = 1.1920930376e-07f;

// Gives each test a new parser, an empty error list and a clock at zero.
class ParserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // At Error level, each message that reaches the sink is one entry in errors, so tests can
        // count them.
        logger = std::make_shared<Logger>("test", Logger::Error);
        logger->SetSink([this](const std::string& text) { errors.push_back(text); });
        // The clock reads now each time it is called, so a test moves time by assigning to now
        // between feeds.
        parser = std::make_unique<Parser>(logger, nullptr, [this] {
            return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(now));
        });
    }

    // HandleData returns raw pointers; wrapping each in a PackageDataPtr takes ownership, so
    // nothing leaks when a test ends.
    std::vector<PackageDataPtr> Feed(const Bytes& bytes)
    {
        std::vector<PackageData*> raw;
        parser->HandleData(bytes, raw);
        std::vector<PackageDataPtr> records;
        for (PackageData* record : raw)
            records.emplace_back(record);
        return records;
    }

    std::size_t SncWindow() const { return WindowSize(&Parser::GetSncValues); }
    std::size_t NormWindow() const { return WindowSize(&Parser::GetImuAccNormValues); }
    std::size_t QuaternionWindow() const { return WindowSize(&Parser::GetImuQuaternionValues); }
    std::size_t GyroWindow() const { return WindowSize(&Parser::GetImuGyroValues); }
    std::size_t AccRawWindow() const { return WindowSize(&Parser::GetImuAccRawValues); }

    // Asks for 1, 2, 3 … records until the getter refuses, and returns the last count it could
    // supply. This relies on a getter returning false when asked for more than it holds, as
    // WindowsGiveTheNewestRecordsOldestFirst checks.
    template <typename Record>
    std::size_t WindowSize(bool (Parser::*get)(std::size_t, std::vector<Record>&) const) const
    {
        std::size_t n = 0;
        for (;; ++n) {
            std::vector<Record> out;
            if (!(parser.get()->*get)(n + 1, out))
                return n;
        }
    }

    // Seconds; the clock lambda converts this to nanoseconds.
    double now = 0.0;
    std::vector<std::string> errors;
    std::shared_ptr<Logger> logger;
    std::unique_ptr<Parser> parser;
};

// Casts without checking packageType, so the caller must already know the record's type.
template <typename Record>
const Record& As(const PackageDataPtr& record)
{
    return static_cast<const Record&>(*record);
}

// Samples arrive interleaved, so sample k belongs to channel k % 3 at index k / 3, giving 54
// samples or 18 per channel. Channels are scaled by 1/32768, while rawChannels keep the integer
// value.
void ExpectSnc16(const SncPackageData& record, const Snc16Samples& samples, std::uint32_t timestamp)
{
    EXPECT_EQ(record.packageType, PackageType::Snc);
    EXPECT_EQ(record.timestamp, timestamp);
    for (std::size_t c = 0; c < 3; ++c) {
        ASSERT_EQ(record.channels[c].size(), 18u);
        ASSERT_EQ(record.rawChannels[c].size(), 18u);
    }
    for (std::size_t k = 0; k < samples.size(); ++k) {
        const std::size_t c = k % 3;
        const std::size_t i = k / 3;
        EXPECT_EQ(record.channels[c][i], static_cast<float>(samples[k]) / 32768.0f) << "sample " << k;
        EXPECT_EQ(record.rawChannels[c][i], static_cast<float>(samples[k])) << "sample " << k;
    }
}

// Eight samples of three axes. The scaled value is the raw integer divided by the stream's scale,
// and the raw value is kept beside it.
void ExpectImuRaw(const ImuRawPackageData& record, PackageType type, const ImuSamples& samples, float scale,
                  std::uint32_t timestamp)
{
    EXPECT_EQ(record.packageType, type);
    EXPECT_EQ(record.timestamp, timestamp);
    for (std::size_t s = 0; s < 8; ++s) {
        ASSERT_EQ(record.samples[s].size(), 3u);
        ASSERT_EQ(record.rawSamples[s].size(), 3u);
        for (std::size_t a = 0; a < 3; ++a) {
            EXPECT_EQ(record.samples[s][a], static_cast<float>(samples[s][a]) / scale) << s << "," << a;
            EXPECT_EQ(record.rawSamples[s][a], static_cast<float>(samples[s][a])) << s << "," << a;
        }
    }
}

} // namespace

// With no type byte, a whole SNC notification becomes one record. It leaves nothing queued, adds
// one record to the window and logs nothing.
TEST_F(ParserTest, Untyped16BitSncNotificationGivesOneScaledRecord)
{
    const Snc16Samples samples = Snc16Pattern(1);
    const auto records = Feed(SncPayload16(samples, 0x80000102u, false));
    ASSERT_EQ(records.size(), 1u);
    ExpectSnc16(As<SncPackageData>(records[0]), samples, 0x80000102u);
    EXPECT_EQ(parser->GetQueuedByteCount(), 0u);
    EXPECT_EQ(SncWindow(), 1u);
    EXPECT_TRUE(errors.empty());
}

TEST_F(ParserTest, Typed16BitSncPackageSkipsItsTypeByte)
{
    const Snc16Samples samples = Snc16Pattern(2);
    const auto records = Feed(SncPayload16(samples, 123456789u, true));
    ASSERT_EQ(records.size(), 1u);
    ExpectSnc16(As<SncPackageData>(records[0]), samples, 123456789u);
}

// The 24-bit form gives 27 samples per channel, and its scaled values are products with Snc24Scale
// rather than quotients.
TEST_F(ParserTest, TwentyFourBitSncNotificationHasNoTimestampAndNoRawChannels)
{
    Snc24Samples samples = Snc24Pattern(3);
    const auto records = Feed(SncPayload24(samples));
    ASSERT_EQ(records.size(), 1u);
    const auto& record = As<SncPackageData>(records[0]);
    EXPECT_EQ(record.packageType, PackageType::Snc);
    EXPECT_EQ(record.timestamp, 0u);
    for (std::size_t c = 0; c < 3; ++c) {
        ASSERT_EQ(record.channels[c].size(), 27u);
        EXPECT_TRUE(record.rawChannels[c].empty());
    }
    for (std::size_t k = 0; k < samples.size(); ++k)
        EXPECT_EQ(record.channels[k % 3][k / 3], static_cast<float>(samples[k]) * Snc24Scale) << "sample " << k;
    // Full scale is 2^23 - 1, so the positive end is exactly 1 and the negative
    // end one step beyond -1.
    EXPECT_EQ(record.channels[1][0], 1.0f);
    EXPECT_EQ(record.channels[0][0], -1.0000001f);
}

// The largest value, 65535, gives 65535 / 16384 ≈ 4.0 rather than a negative number, so norm
// values read as unsigned.
TEST_F(ParserTest, AccelerometerNormPackageScalesByTwoToTheMinusFourteen)
{
    const NormValues values = NormPattern(4);
    const auto records = Feed(ImuNormPayload(values, 0xFFFFFFFFu));
    ASSERT_EQ(records.size(), 1u);
    const auto& record = As<ImuNormPackageData>(records[0]);
    EXPECT_EQ(record.packageType, PackageType::ImuAccNorm);
    EXPECT_EQ(record.timestamp, 0xFFFFFFFFu);
    EXPECT_EQ(record.frequency, 0);
    EXPECT_EQ(record.frequencyStd, 0.0f);
    ASSERT_EQ(record.values.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(record.values[i], static_cast<float>(values[i]) / 16384.0f) << "value " << i;
    EXPECT_EQ(record.values[7], 65535.0f / 16384.0f);
    EXPECT_EQ(NormWindow(), 1u);
}

// The raw minimum −32768 gives −4 exactly for the accelerometer (÷ 8192).
TEST_F(ParserTest, GyroscopeAndRawAccelerometerPackagesUseTheirScales)
{
    const ImuSamples gyro = ImuPattern(5);
    const ImuSamples acc = ImuPattern(6);
    const auto records = Feed(Concat({GyroPayload(gyro, 0x80000001u), AccRawPayload(acc, 77u)}));
    ASSERT_EQ(records.size(), 2u);
    ExpectImuRaw(As<ImuRawPackageData>(records[0]), PackageType::ImuGyro, gyro, 16.384f, 0x80000001u);
    ExpectImuRaw(As<ImuRawPackageData>(records[1]), PackageType::ImuAccRaw, acc, 8192.0f, 77u);
    // The quotient by the float nearest 16.384, not -2000.
    EXPECT_EQ(As<ImuRawPackageData>(records[0]).samples[0][0], -1999.99988f);
    EXPECT_EQ(As<ImuRawPackageData>(records[0]).rawSamples[0][0], -32768.0f);
    EXPECT_EQ(As<ImuRawPackageData>(records[1]).samples[0][0], -4.0f);
    EXPECT_EQ(GyroWindow(), 1u);
    EXPECT_EQ(AccRawWindow(), 1u);
}

// Each of the 4 × 4 components is divided by 100.
TEST_F(ParserTest, QuaternionPackageDividesByOneHundred)
{
    const Quaternions quaternions = QuaternionPattern(7);
    const auto records = Feed(QuaternionPayload(quaternions, 0x80000000u));
    ASSERT_EQ(records.size(), 1u);
    const auto& record = As<ImuQuaternionPackageData>(records[0]);
    EXPECT_EQ(record.packageType, PackageType::ImuQuaternion);
    EXPECT_EQ(record.timestamp, 0x80000000u);
    EXPECT_EQ(record.frequency, 0);
    EXPECT_EQ(record.frequencyStd, 0.0f);
    for (std::size_t q = 0; q < 4; ++q) {
        ASSERT_EQ(record.quaternions[q].size(), 4u);
        for (std::size_t c = 0; c < 4; ++c)
            EXPECT_EQ(record.quaternions[q][c], static_cast<float>(quaternions[q][c]) / 100.0f) << q << "," << c;
    }
    EXPECT_EQ(QuaternionWindow(), 1u);
}

// Every payload kind keeps all 32 timestamp bits, including 0x7FFFFFFF, 0x80000000 and 0xFFFFFFFF.
TEST_F(ParserTest, TimestampsArePassedOnWholeWithBit31)
{
    const std::uint32_t timestamps[] = {0u, 1u, 0x01020304u, 0x7FFFFFFFu, 0x80000000u, 0x80ABCDEFu, 0xFFFFFFFFu};
    for (std::uint32_t timestamp : timestamps) {
        const Bytes payloads[] = {
            SncPayload16(Snc16Pattern(), timestamp, false), SncPayload16(Snc16Pattern(), timestamp, true),
            ImuNormPayload(NormPattern(), timestamp),       GyroPayload(ImuPattern(), timestamp),
            AccRawPayload(ImuPattern(), timestamp),         QuaternionPayload(QuaternionPattern(), timestamp),
        };
        for (std::size_t p = 0; p < std::size(payloads); ++p) {
            const auto records = Feed(payloads[p]);
            ASSERT_EQ(records.size(), 1u) << "payload " << p;
            EXPECT_EQ(records[0]->timestamp, timestamp) << "payload " << p;
        }
    }
}

// The first 60 bytes give no record and wait in the queue; the rest completes the package.
TEST_F(ParserTest, PackageSplitAcrossNotificationsIsCutWhenItsLastByteArrives)
{
    const Snc16Samples samples = Snc16Pattern(8);
    const Bytes snc = SncPayload16(samples, 99u, true);
    EXPECT_TRUE(Feed(Bytes(snc.begin(), snc.begin() + 60)).empty());
    EXPECT_EQ(parser->GetQueuedByteCount(), 60u);
    const auto records = Feed(Bytes(snc.begin() + 60, snc.end()));
    ASSERT_EQ(records.size(), 1u);
    ExpectSnc16(As<SncPackageData>(records[0]), samples, 99u);

    // A quaternion package arriving one byte at a time.
    const Quaternions quaternions = QuaternionPattern(9);
    const Bytes quaternion = QuaternionPayload(quaternions, 5u);
    std::vector<PackageDataPtr> delivered;
    for (std::size_t i = 0; i < quaternion.size(); ++i) {
        auto part = Feed(Bytes{quaternion[i]});
        EXPECT_EQ(part.size(), i + 1 == quaternion.size() ? 1u : 0u) << "byte " << i;
        for (auto& record : part)
            delivered.push_back(std::move(record));
    }
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(As<ImuQuaternionPackageData>(delivered[0]).quaternions[3][3], quaternions[3][3] / 100.0f);
    EXPECT_TRUE(errors.empty());
}

// Records come out in the same order as their packages in the bytes, whatever the mix of types.
TEST_F(ParserTest, SeveralPackagesInOneNotificationComeOutInStreamOrder)
{
    const auto pair = Feed(Concat({ImuNormPayload(NormPattern(1), 1u), GyroPayload(ImuPattern(1), 2u)}));
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_EQ(pair[0]->packageType, PackageType::ImuAccNorm);
    EXPECT_EQ(pair[1]->packageType, PackageType::ImuGyro);

    const Snc16Samples samples = Snc16Pattern(10);
    const auto all = Feed(Concat({ImuNormPayload(NormPattern(2), 10u), GyroPayload(ImuPattern(2), 11u),
                                  SncPayload16(samples, 12u, true), AccRawPayload(ImuPattern(3), 13u),
                                  QuaternionPayload(QuaternionPattern(3), 14u)}));
    ASSERT_EQ(all.size(), 5u);
    const PackageType order[] = {PackageType::ImuAccNorm, PackageType::ImuGyro, PackageType::Snc,
                                 PackageType::ImuAccRaw, PackageType::ImuQuaternion};
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i]->packageType, order[i]) << "record " << i;
        EXPECT_EQ(all[i]->timestamp, 10u + i) << "record " << i;
    }
    ExpectSnc16(As<SncPackageData>(all[2]), samples, 12u);
    EXPECT_EQ(parser->GetQueuedByteCount(), 0u);
}

// The whole gyroscope package is cut, and the 30 quaternion bytes wait until their remainder
// arrives.
TEST_F(ParserTest, IncompleteTrailingPackageWaitsForTheRest)
{
    const Bytes quaternion = QuaternionPayload(QuaternionPattern(4), 40u);
    const auto first = Feed(Concat({GyroPayload(ImuPattern(4), 39u), Bytes(quaternion.begin(), quaternion.begin() + 30)}));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0]->timestamp, 39u);
    EXPECT_EQ(parser->GetQueuedByteCount(), 30u);
    const auto second = Feed(Bytes(quaternion.begin() + 30, quaternion.end()));
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0]->timestamp, 40u);
}

// 100 bytes of a typed SNC package are too few, so they wait without any error being logged.
TEST_F(ParserTest, TypedSncFrontWithTooFewBytesReturnsAtOnce)
{
    const Bytes snc = SncPayload16(Snc16Pattern(), 1u, true);
    EXPECT_TRUE(Feed(Bytes(snc.begin(), snc.begin() + 100)).empty());
    EXPECT_EQ(parser->GetQueuedByteCount(), 100u);
    EXPECT_TRUE(errors.empty());
}

TEST_F(ParserTest, QueueOfExactly112BytesIsAnUntypedSncPackage)
{
    // The first 112 bytes of a typed package arriving alone: the whole-queue
    // length rule wins over the type byte.
    const Bytes snc = SncPayload16(Snc16Pattern(11), 0x11223344u, true);
    const Bytes head(snc.begin(), snc.begin() + 112);
    const auto records = Feed(head);
    ASSERT_EQ(records.size(), 1u);
    const auto& record = As<SncPackageData>(records[0]);
    EXPECT_EQ(record.channels[0].size(), 18u);
    // Time stamp = bytes 108 to 111 of what arrived.
    const std::uint32_t expected = head[108] | (head[109] << 8) | (head[110] << 16) |
                                   (static_cast<std::uint32_t>(head[111]) << 24);
    EXPECT_EQ(record.timestamp, expected);
    // The type byte itself is read as the low byte of the first sample, since the whole queue is
    // taken as an untyped package.
    EXPECT_EQ(record.rawChannels[0][0], static_cast<float>(static_cast<std::int16_t>(head[0] | (head[1] << 8))));
    EXPECT_EQ(parser->GetQueuedByteCount(), 0u);
}

TEST_F(ParserTest, TypedInertialPackagesTotalling243BytesAreReadAsOne24BitSncPackage)
{
    // Four norm packages and three gyroscope packages add up to exactly 243
    // bytes; the whole-queue length rule reads them as one 24-bit SNC package.
    Bytes mix;
    for (int i = 0; i < 4; ++i)
        mix = Concat({mix, ImuNormPayload(NormPattern(i), 1u)});
    for (int i = 0; i < 3; ++i)
        mix = Concat({mix, GyroPayload(ImuPattern(i), 2u)});
    ASSERT_EQ(mix.size(), 243u);
    const auto records = Feed(mix);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]->packageType, PackageType::Snc);
    EXPECT_EQ(As<SncPackageData>(records[0]).channels[0].size(), 27u);
    // The gyroscope bytes went into the SNC record, so no gyroscope record reached its window.
    EXPECT_EQ(GyroWindow(), 0u);
}

// A queue of exactly 112 bytes would match the untyped SNC rule, so this checks that an empty
// payload does not cut it. The final byte completes the typed package instead.
TEST_F(ParserTest, EmptyPayloadWhileBytesArePendingCutsNothing)
{
    const Snc16Samples samples = Snc16Pattern(12);
    const Bytes snc = SncPayload16(samples, 0x80000055u, true);
    // A norm package and the first 112 bytes of a typed SNC package: the norm
    // record is cut and exactly 112 bytes wait.
    const auto first = Feed(Concat({ImuNormPayload(NormPattern(), 3u), Bytes(snc.begin(), snc.end() - 1)}));
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(parser->GetQueuedByteCount(), 112u);

    EXPECT_TRUE(Feed(Bytes{}).empty()) << "an empty payload must not cut the waiting bytes";
    EXPECT_EQ(parser->GetQueuedByteCount(), 112u);

    const auto last = Feed(Bytes{snc.back()});
    ASSERT_EQ(last.size(), 1u);
    ExpectSnc16(As<SncPackageData>(last[0]), samples, 0x80000055u);
    EXPECT_TRUE(Feed(Bytes{}).empty());
}

// An unknown type byte logs one error and drops every queued byte after it. It also empties the
// SNC, norm and quaternion windows, while the gyroscope and raw accelerometer windows keep their
// record. Records cut earlier in the same payload are still returned.
TEST_F(ParserTest, UnknownTypeByteIsLoggedAndClearsQueueAndSomeWindows)
{
    Feed(GyroPayload(ImuPattern(), 1u));
    Feed(AccRawPayload(ImuPattern(), 2u));
    Feed(ImuNormPayload(NormPattern(), 3u));
    Feed(SncPayload16(Snc16Pattern(), 4u, true));
    ASSERT_EQ(SncWindow(), 1u);

    // A valid quaternion package, then a byte 5 and more bytes behind it.
    const auto records = Feed(Concat({QuaternionPayload(QuaternionPattern(), 5u), Bytes{5, 1, 2, 3}}));
    ASSERT_EQ(records.size(), 1u) << "records cut before the bad byte are still delivered";
    EXPECT_EQ(records[0]->packageType, PackageType::ImuQuaternion);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "HandleImu wrong package format\n");

    EXPECT_EQ(parser->GetQueuedByteCount(), 0u);
    EXPECT_EQ(SncWindow(), 0u);
    EXPECT_EQ(NormWindow(), 0u);
    EXPECT_EQ(QuaternionWindow(), 0u);
    EXPECT_EQ(GyroWindow(), 1u);
    EXPECT_EQ(AccRawWindow(), 1u);

    const ImuSamples samples = ImuPattern(13);
    const auto next = Feed(GyroPayload(samples, 6u));
    ASSERT_EQ(next.size(), 1u) << "the next valid package parses";
    ExpectImuRaw(As<ImuRawPackageData>(next[0]), PackageType::ImuGyro, samples, 16.384f, 6u);
}

// Packages of every stream, cycled: 277 bytes a cycle, so packages straddle every
// 4096-byte boundary at a different offset.
Bytes LongMixedPayload(int cycles, std::vector<PackageType>& types)
{
    // Each cycle's timestamp is its index, and the types are appended in the same order as the
    // parts, so record i has type types[i] and timestamp i / 5.
    Bytes payload;
    for (int i = 0; i < cycles; ++i) {
        const auto t = static_cast<std::uint32_t>(i);
        for (const Bytes& part : {SncPayload16(Snc16Pattern(i), t, true), GyroPayload(ImuPattern(i), t),
                                  AccRawPayload(ImuPattern(i + 1), t), QuaternionPayload(QuaternionPattern(i), t),
                                  ImuNormPayload(NormPattern(i), t)}) {
            payload.insert(payload.end(), part.begin(), part.end());
        }
        types.insert(types.end(), {PackageType::Snc, PackageType::ImuGyro, PackageType::ImuAccRaw,
                                   PackageType::ImuQuaternion, PackageType::ImuAccNorm});
    }
    return payload;
}

// A payload of over 24 KB, cut in one call, with 50 bytes of a final SNC package left waiting.
// records[495] is the SNC package of cycle 99.
TEST_F(ParserTest, LongPayloadGivesEveryPackageInStreamOrderAndKeepsTheIncompleteTail)
{
    std::vector<PackageType> expected;
    Bytes payload = LongMixedPayload(100, expected);
    ASSERT_GT(payload.size(), 6u * 4096u);
    const Bytes tail = SncPayload16(Snc16Pattern(7), 999u, true);
    payload.insert(payload.end(), tail.begin(), tail.begin() + 50);

    const auto records = Feed(payload);
    ASSERT_EQ(records.size(), expected.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        ASSERT_EQ(records[i]->packageType, expected[i]) << "record " << i;
        EXPECT_EQ(records[i]->timestamp, static_cast<std::uint32_t>(i / 5)) << "record " << i;
    }
    ExpectSnc16(As<SncPackageData>(records[495]), Snc16Pattern(99), 99u);
    EXPECT_EQ(parser->GetQueuedByteCount(), 50u) << "the incomplete last package waits";
    const auto rest = Feed(Bytes(tail.begin() + 50, tail.end()));
    ASSERT_EQ(rest.size(), 1u);
    ExpectSnc16(As<SncPackageData>(rest[0]), Snc16Pattern(7), 999u);
}

// One bad byte after 20 cycles loses the following 40 cycles and the trailing bytes, and logs a
// single error.
TEST_F(ParserTest, BadTypeByteDropsTheWholeRestOfALongPayload)
{
    std::vector<PackageType> before;
    std::vector<PackageType> after;
    const Bytes payload =
        Concat({LongMixedPayload(20, before), Bytes{5}, LongMixedPayload(40, after), Bytes{8, 1, 2}});
    const auto records = Feed(payload);
    EXPECT_EQ(records.size(), before.size()) << "nothing behind the bad byte is cut, however far it reaches";
    EXPECT_EQ(parser->GetQueuedByteCount(), 0u);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "HandleImu wrong package format\n");
}

// The callback form hands out each record as it is cut. At the k-th SNC record the SNC window
// holds exactly k + 1 records, so the window is updated before the record is handed out and never
// ahead of it. The lambda takes each PackageDataPtr by value, so it frees each record.
TEST_F(ParserTest, ConsumerGetsEachRecordBeforeTheNextIsCut)
{
    std::vector<PackageType> types;
    const Bytes payload = LongMixedPayload(30, types);
    std::vector<std::size_t> sncWindowAtEachSnc;
    std::size_t consumed = 0;
    parser->HandleData(payload.data(), payload.size(), [&](PackageDataPtr record) {
        ++consumed;
        if (record->packageType == PackageType::Snc) {
            sncWindowAtEachSnc.push_back(SncWindow());
        }
    });
    EXPECT_EQ(consumed, types.size());
    ASSERT_EQ(sncWindowAtEachSnc.size(), 30u);
    for (std::size_t k = 0; k < sncWindowAtEachSnc.size(); ++k) {
        EXPECT_EQ(sncWindowAtEachSnc[k], k + 1) << "the window holds the records cut so far, no more";
    }
}

// Each type byte other than 1, 4, 8, 10 and 11 gives no record and one error, and leaves no bytes
// queued.
TEST_F(ParserTest, EveryUnassignedTypeByteIsRejected)
{
    for (int type = 0; type < 256; ++type) {
        if (type == 1 || type == 4 || type == 8 || type == 10 || type == 11)
            continue;
        errors.clear();
        Bytes payload(40, 0);
        payload[0] = static_cast<std::uint8_t>(type);
        EXPECT_TRUE(Feed(payload).empty()) << "type " << type;
        EXPECT_EQ(errors.size(), 1u) << "type " << type;
        EXPECT_EQ(parser->GetQueuedByteCount(), 0u) << "type " << type;
    }
}

// RMS per channel is the square root of the mean square over that channel's 18 scaled samples.
// Frequency is the count of packages in a period that ends with the first package more than a
// second after the previous end, counting that package. At now = 0 no period has ended, so the
// count is 0. At 1.5 s the three earlier gyroscope packages plus the new one give 4. The first raw
// accelerometer package gives 1, and the two SNC packages give 2. The quaternion record reports 0.
TEST_F(ParserTest, StatisticsAreSetBeforeRecordsAreHandedOut)
{
    const Snc16Samples samples = Snc16Pattern(14);
    auto first = Feed(SncPayload16(samples, 1u, false));
    ASSERT_EQ(first.size(), 1u);
    const auto& record = As<SncPackageData>(first[0]);
    for (std::size_t c = 0; c < 3; ++c) {
        double squares = 0.0;
        for (std::size_t k = c; k < samples.size(); k += 3) {
            const double value = samples[k] / 32768.0;
            squares += value * value;
        }
        EXPECT_FLOAT_EQ(record.rms[c], static_cast<float>(std::sqrt(squares / 18.0))) << "channel " << c;
    }
    EXPECT_EQ(record.frequency, 0);

    // The window copy carries the same statistics.
    std::vector<SncPackageData> window;
    // The window holds the record with its statistics already set.
    ASSERT_TRUE(parser->GetSncValues(1, window));
    EXPECT_EQ(window[0].rms, record.rms);

    for (int i = 0; i < 3; ++i)
        Feed(GyroPayload(ImuPattern(i), 1u));
    now = 1.5;
    const auto gyro = Feed(GyroPayload(ImuPattern(), 2u));
    EXPECT_EQ(gyro[0]->frequency, 4);
    const auto acc = Feed(AccRawPayload(ImuPattern(), 3u));
    EXPECT_EQ(acc[0]->frequency, 1) << "each stream has its own analyzer";
    const auto quaternion = Feed(QuaternionPayload(QuaternionPattern(), 4u));
    EXPECT_EQ(quaternion[0]->frequency, 0);
    const auto snc = Feed(SncPayload16(samples, 5u, true));
    EXPECT_EQ(snc[0]->frequency, 2);
}

// Writing to a returned record must not change the window's copy.
TEST_F(ParserTest, HandedOutRecordsAreSeparateFromTheWindowCopies)
{
    auto records = Feed(SncPayload16(Snc16Pattern(), 1u, false));
    static_cast<SncPackageData&>(*records[0]).channels[0][0] = 123.0f;
    std::vector<SncPackageData> window;
    ASSERT_TRUE(parser->GetSncValues(1, window));
    EXPECT_NE(window[0].channels[0][0], 123.0f);
}

// Asking for more records than held returns false and leaves the output empty, while asking for 0
// succeeds. A window returns its newest records oldest first, for example timestamps 3 to 7 out of
// 1 to 7. PopLast…(n) trims the window to its newest n records. A larger n changes nothing and 0
// empties it.
TEST_F(ParserTest, WindowsGiveTheNewestRecordsOldestFirst)
{
    for (std::uint32_t t = 1; t <= 3; ++t)
        Feed(SncPayload16(Snc16Pattern(), t, true));
    std::vector<SncPackageData> out;
    EXPECT_FALSE(parser->GetSncValues(5, out));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(parser->GetSncValues(0, out));
    EXPECT_TRUE(out.empty());

    for (std::uint32_t t = 4; t <= 7; ++t)
        Feed(SncPayload16(Snc16Pattern(), t, true));
    ASSERT_TRUE(parser->GetSncValues(5, out));
    ASSERT_EQ(out.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(out[i].timestamp, 3u + i);

    parser->PopLastSncValue(10);
    EXPECT_EQ(SncWindow(), 7u);
    parser->PopLastSncValue(5);
    EXPECT_EQ(SncWindow(), 5u);
    out.clear();
    ASSERT_TRUE(parser->GetSncValues(5, out));
    EXPECT_EQ(out.front().timestamp, 3u) << "the two oldest are gone";
    parser->PopLastSncValue(0);
    EXPECT_EQ(SncWindow(), 0u);
}

// Each stream's trim keeps its newest records, as the timestamps 4 and 3, 4 show.
TEST_F(ParserTest, EveryWindowTrimsFromItsOldestEnd)
{
    for (std::uint32_t t = 1; t <= 4; ++t)
        Feed(Concat({ImuNormPayload(NormPattern(), t), GyroPayload(ImuPattern(), t), AccRawPayload(ImuPattern(), t),
                     QuaternionPayload(QuaternionPattern(), t)}));
    parser->PopLastImuAccNormValue(1);
    parser->PopLastImuGyroValue(2);
    parser->PopLastImuAccRawValue(3);
    parser->PopLastImuQuaternionValue(0);
    EXPECT_EQ(NormWindow(), 1u);
    EXPECT_EQ(GyroWindow(), 2u);
    EXPECT_EQ(AccRawWindow(), 3u);
    EXPECT_EQ(QuaternionWindow(), 0u);

    std::vector<ImuNormPackageData> norms;
    ASSERT_TRUE(parser->GetImuAccNormValues(1, norms));
    EXPECT_EQ(norms[0].timestamp, 4u);
    std::vector<ImuRawPackageData> gyros;
    ASSERT_TRUE(parser->GetImuGyroValues(2, gyros));
    EXPECT_EQ(gyros[0].timestamp, 3u);
    EXPECT_EQ(gyros[1].timestamp, 4u);
}

// Clear drops the queued bytes and the SNC, norm and quaternion windows, and keeps the gyroscope
// and raw accelerometer windows, the same split as for a bad type byte.
TEST_F(ParserTest, ClearKeepsGyroscopeAndRawAccelerometerWindows)
{
    Feed(Concat({ImuNormPayload(NormPattern(), 1u), GyroPayload(ImuPattern(), 1u), AccRawPayload(ImuPattern(), 1u),
                 QuaternionPayload(QuaternionPattern(), 1u), SncPayload16(Snc16Pattern(), 1u, true)}));
    Feed(Bytes{8, 1, 2});
    ASSERT_EQ(parser->GetQueuedByteCount(), 3u);
    parser->Clear();
    EXPECT_EQ(parser->GetQueuedByteCount(), 0u);
    EXPECT_EQ(SncWindow(), 0u);
    EXPECT_EQ(NormWindow(), 0u);
    EXPECT_EQ(QuaternionWindow(), 0u);
    EXPECT_EQ(GyroWindow(), 1u);
    EXPECT_EQ(AccRawWindow(), 1u);
}

// SNC samples of 16384 and 8192 scale to 0.5 and 0.25. RMS accumulates over all 54 samples per
// channel: √((36 × 0.25 + 18 × 0.0625) / 54) = √0.1875 ≈ 0.433. The SNC count of 3 is the two
// packages before Clear plus the one at 1.5 s.
TEST_F(ParserTest, ClearAndBadTypeBytesLeaveTheSignalStatisticsRunning)
{
    // Two SNC packages of constant samples 0.5 and a gyroscope package, then
    // Clear and a bad type byte: the statistics must carry on across both.
    Snc16Samples half{};
    half.fill(16384);
    Snc16Samples quarter{};
    quarter.fill(8192);
    Feed(SncPayload16(half, 1u, false));
    Feed(SncPayload16(half, 2u, false));
    Feed(GyroPayload(ImuPattern(), 3u));
    parser->Clear();
    Feed(Bytes{5});
    ASSERT_EQ(errors.size(), 1u);

    now = 1.5;
    const auto snc = Feed(SncPayload16(quarter, 4u, false));
    ASSERT_EQ(snc.size(), 1u);
    EXPECT_EQ(snc[0]->frequency, 3) << "the SNC count goes on from before Clear";
    // 36 samples of 0.5 and 18 of 0.25 per channel.
    const float expected = static_cast<float>(std::sqrt((36 * 0.25 + 18 * 0.0625) / 54.0));
    for (std::size_t c = 0; c < 3; ++c)
        EXPECT_EQ(As<SncPackageData>(snc[0]).rms[c], expected) << "channel " << c;
    const auto gyro = Feed(GyroPayload(ImuPattern(), 5u));
    ASSERT_EQ(gyro.size(), 1u);
    EXPECT_EQ(gyro[0]->frequency, 2) << "the gyroscope count goes on from before Clear";
}

// Each parse function rejects a payload one byte short, one byte long or empty (or only the
// quaternion type byte). It returns false, logs its own size message once and leaves the record as
// constructed. The records are filled with 7 so that any partial write would show.
TEST_F(ParserTest, ParseFunctionsRejectWrongLengthsAndLeaveTheRecordUntouched)
{
    const Bytes norm = ImuNormPayload(NormPattern(), 9u);
    const Bytes raw = GyroPayload(ImuPattern(), 9u);
    const Bytes quaternion = QuaternionPayload(QuaternionPattern(), 9u);
    struct Case {
        Bytes bytes;
        int parse; // 0 norm, 1 raw, 2 quaternion
        std::string error;
    };
    const Case cases[] = {
        {Bytes(norm.begin(), norm.end() - 1), 0, "Wrong imu norm package size\n"},
        {Concat({norm, Bytes{0}}), 0, "Wrong imu norm package size\n"},
        {Bytes{}, 0, "Wrong imu norm package size\n"},
        {Bytes(raw.begin(), raw.end() - 1), 1, "Wrong imu gyro package size\n"},
        {Concat({raw, Bytes{0}}), 1, "Wrong imu gyro package size\n"},
        {Bytes{}, 1, "Wrong imu gyro package size\n"},
        {Bytes(quaternion.begin(), quaternion.end() - 1), 2, "Wrong imu quaternion package size\n"},
        {Concat({quaternion, Bytes{0}}), 2, "Wrong imu quaternion package size\n"},
        {Bytes{11}, 2, "Wrong imu quaternion package size\n"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        errors.clear();
        ImuNormPackageData normRecord;
        ImuRawPackageData rawRecord(PackageType::ImuGyro, 7.0f);
        ImuQuaternionPackageData quaternionRecord(7.0f);
        bool ok = true;
        switch (cases[i].parse) {
        case 0:
            ok = parser->ParseImuNormPackage(cases[i].bytes, normRecord);
            EXPECT_TRUE(normRecord.values.empty()) << "case " << i;
            EXPECT_EQ(normRecord.timestamp, 0u) << "case " << i;
            break;
        case 1:
            ok = parser->ParseImuRawPackage(cases[i].bytes, rawRecord, 16.384f);
            EXPECT_EQ(rawRecord.samples[0][0], 7.0f) << "case " << i;
            EXPECT_EQ(rawRecord.timestamp, 0u) << "case " << i;
            break;
        default:
            ok = parser->ParseImuQuaternionPackage(cases[i].bytes, quaternionRecord);
            EXPECT_EQ(quaternionRecord.quaternions[0][0], 7.0f) << "case " << i;
            EXPECT_EQ(quaternionRecord.timestamp, 0u) << "case " << i;
            break;
        }
        EXPECT_FALSE(ok) << "case " << i;
        ASSERT_EQ(errors.size(), 1u) << "case " << i;
        EXPECT_EQ(errors[0], cases[i].error) << "case " << i;
    }
}

// Parse16BitSncPackage succeeds only when the buffer length equals size and size matches the type
// byte count: 113 with 1 or 112 with 0. Every mismatch fails, logs one error and leaves the
// channels empty. The 24-bit form with a type byte count of 1 skips one leading byte, so it needs
// 244 bytes; the 0xAA byte is skipped.
TEST_F(ParserTest, SncParseFunctionsNeverReadPastTheirBuffer)
{
    const Bytes full = SncPayload16(Snc16Pattern(), 1u, true);
    struct Case {
        std::size_t length;
        unsigned int size;
        unsigned int typeByte;
        bool ok;
    };
    const Case cases[] = {
        {113, 113, 1, true}, {112, 112, 0, true}, {112, 113, 1, false}, {111, 112, 0, false},
        {0, 112, 0, false},  {113, 113, 9, false}, {113, 3, 0, false},   {60, 60, 0, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        errors.clear();
        const Bytes bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cases[i].length));
        SncPackageData record;
        EXPECT_EQ(parser->Parse16BitSncPackage(bytes, record, cases[i].size, cases[i].typeByte), cases[i].ok)
            << "case " << i;
        EXPECT_EQ(record.channels[0].size(), cases[i].ok ? 18u : 0u) << "case " << i;
        EXPECT_EQ(errors.size(), cases[i].ok ? 0u : 1u) << "case " << i;
    }

    const Bytes snc24 = SncPayload24(Snc24Pattern());
    SncPackageData record;
    EXPECT_FALSE(parser->Parse24BitSncPackage(Bytes(snc24.begin(), snc24.end() - 1), record, 243, 0));
    EXPECT_FALSE(parser->Parse24BitSncPackage(snc24, record, 243, 1));
    EXPECT_TRUE(record.channels[0].empty());
    EXPECT_TRUE(parser->Parse24BitSncPackage(Concat({Bytes{0xAA}, snc24}), record, 243, 1));
    EXPECT_EQ(record.channels[2].size(), 27u);
    EXPECT_EQ(record.channels[1][0], 1.0f);
}

// Only five bytes are queued, so no size, whether an SNC size or not, cuts a record or consumes
// those bytes.
TEST_F(ParserTest, HandleSncPackageCutsOnlyTheThreeSncSizesAndOnlyWhenQueued)
{
    Feed(Bytes{8, 1, 2, 3, 4});
    ASSERT_EQ(parser->GetQueuedByteCount(), 5u);
    std::vector<PackageData*> packages;
    for (unsigned int size : {0u, 4u, 5u, 112u, 113u, 243u, 1000u})
        parser->HandleSncPackage(packages, size);
    EXPECT_TRUE(packages.empty());
    EXPECT_EQ(parser->GetQueuedByteCount(), 5u);
    EXPECT_EQ(SncWindow(), 0u);
}

// An empty raw record gets its 8 sample vectors created by the parse.
TEST_F(ParserTest, RawParseGivesAnEmptyRecordItsSampleVectors)
{
    const ImuSamples samples = ImuPattern(15);
    ImuRawPackageData record(PackageType::ImuAccRaw);
    ASSERT_TRUE(parser->ParseImuRawPackage(AccRawPayload(samples, 8u), record, 8192.0f));
    ExpectImuRaw(record, PackageType::ImuAccRaw, samples, 8192.0f, 8u);
}

// The norm derived from a raw package copies its timestamp and replaces any earlier values. Each
// sample's value is the root mean square of its three scaled axes, √((x² + y² + z²) / 3), not the
// Euclidean length.
TEST_F(ParserTest, NamedInertialFormsUseTheirStreamScales)
{
    const ImuSamples samples = ImuPattern(16);
    ImuGyroPackageData gyro;
    ASSERT_TRUE(parser->ParseImuGyroPackage(GyroPayload(samples, 1u), gyro));
    ExpectImuRaw(gyro, PackageType::ImuGyro, samples, 16.384f, 1u);

    ImuAccRawPackageData acc;
    ASSERT_TRUE(parser->ParseImuAccRawPackage(AccRawPayload(samples, 2u), acc));
    ExpectImuRaw(acc, PackageType::ImuAccRaw, samples, 8192.0f, 2u);

    ImuNormPackageData norm;
    norm.values = {99.0f};
    parser->ParseImuAccNormFromRawPackage(acc, norm);
    EXPECT_EQ(norm.timestamp, 2u);
    ASSERT_EQ(norm.values.size(), 8u);
    for (std::size_t s = 0; s < 8; ++s) {
        double squares = 0.0;
        for (std::size_t a = 0; a < 3; ++a) {
            const double value = samples[s][a] / 8192.0;
            squares += value * value;
        }
        EXPECT_FLOAT_EQ(norm.values[s], static_cast<float>(std::sqrt(squares / 3.0))) << "sample " << s;
    }
}

// Bytes2short reads a little-endian signed 16-bit value, and Bytes2float scales it by 1/32768, so
// 0x4000 gives 0.5. ThreeBytes2float reads 24 bits signed and multiplies by the 24-bit scale.
// GetVectorRMS of (3, 4) is √12.5 ≈ 3.536, and of nothing is 0/0, which is NaN.
TEST(ParserConversions, ByteHelpersReadLittleEndian)
{
    const std::uint8_t minimum16[] = {0x00, 0x80};
    const std::uint8_t half16[] = {0x00, 0x40};
    const std::uint8_t minusOne16[] = {0xFF, 0xFF};
    EXPECT_EQ(Parser::Bytes2short(minimum16), -32768);
    EXPECT_EQ(Parser::Bytes2short(minusOne16), -1);
    EXPECT_EQ(Parser::Bytes2float(minimum16), -1.0f);
    EXPECT_EQ(Parser::Bytes2float(half16), 0.5f);

    const std::uint8_t maximum24[] = {0xFF, 0xFF, 0x7F};
    const std::uint8_t minimum24[] = {0x00, 0x00, 0x80};
    const std::uint8_t minusOne24[] = {0xFF, 0xFF, 0xFF};
    EXPECT_EQ(Parser::ThreeBytes2float(maximum24), 1.0f);
    EXPECT_EQ(Parser::ThreeBytes2float(minimum24), -1.0000001f);
    EXPECT_EQ(Parser::ThreeBytes2float(minusOne24), -Snc24Scale);

    EXPECT_FLOAT_EQ(Parser::GetVectorRMS({3.0f, 4.0f}), static_cast<float>(std::sqrt(12.5)));
    EXPECT_TRUE(std::isnan(Parser::GetVectorRMS({})));

    std::deque<std::uint8_t> queue{1};
    Parser::AddBytesToQueue(queue, {2, 3});
    EXPECT_EQ(queue, (std::deque<std::uint8_t>{1, 2, 3}));
}

// A fixed seed makes the rounds reproducible. About one byte in four is an assigned type byte, so
// packages start often among random bytes. Every record that comes out must have its full shape.
// Trimming each window to three records every round keeps them small.
TEST_F(ParserTest, RandomPayloadsNeverBreakTheStream)
{
    std::mt19937 random(20261214);
    const std::uint8_t likely[] = {1, 4, 8, 10, 11};
    for (int round = 0; round < 3000; ++round) {
        Bytes payload(random() % 300);
        for (auto& byte : payload)
            byte = random() % 4 == 0 ? likely[random() % 5] : static_cast<std::uint8_t>(random());
        for (const auto& record : Feed(payload)) {
            switch (record->packageType) {
            case PackageType::Snc: {
                const auto& snc = As<SncPackageData>(record);
                EXPECT_TRUE(snc.channels[0].size() == 18 || snc.channels[0].size() == 27);
                break;
            }
            case PackageType::ImuGyro:
            case PackageType::ImuAccRaw:
                EXPECT_EQ(As<ImuRawPackageData>(record).samples[7].size(), 3u);
                break;
            case PackageType::ImuAccNorm:
                EXPECT_EQ(As<ImuNormPackageData>(record).values.size(), 8u);
                break;
            case PackageType::ImuQuaternion:
                EXPECT_EQ(As<ImuQuaternionPackageData>(record).quaternions[3].size(), 4u);
                break;
            default:
                ADD_FAILURE() << "unknown record type";
            }
        }
        // At most an incomplete typed SNC package ever waits.
        ASSERT_LT(parser->GetQueuedByteCount(), 113u) << "round " << round;
        parser->PopLastSncValue(3);
        parser->PopLastImuAccNormValue(3);
        parser->PopLastImuGyroValue(3);
        parser->PopLastImuAccRawValue(3);
        parser->PopLastImuQuaternionValue(3);
    }

    // After the random rounds, Clear and a valid gyroscope package must parse exactly.
    errors.clear();
    parser->Clear();
    const ImuSamples samples = ImuPattern(17);
    const auto records = Feed(GyroPayload(samples, 1u));
    ASSERT_EQ(records.size(), 1u);
    ExpectImuRaw(As<ImuRawPackageData>(records[0]), PackageType::ImuGyro, samples, 16.384f, 1u);
}
