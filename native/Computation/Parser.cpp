/*
 * Turns notification bytes into package records. HandleData feeds bytes into m_byteQueue and
 * dispatches on the queue's front byte to one Cut function per package type. Each Cut moves a
 * fixed number of bytes from the queue into the reused m_packageBytes with GetPacketData, parses
 * them with the little-endian readers below, keeps a copy in that stream's window deque and passes
 * the heap record to a consumer. Bytes of a package that is not yet complete stay queued for the
 * next call. The windows are read by the Get*Values functions and trimmed by the PopLast
 * functions.
 */
#include "Parser.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Tolva::Computation {

namespace {

constexpr float Snc16BitScale = 3.0517578125e-05f;            // 2^-15
constexpr float Snc24BitScale = static_cast<float>(1.0 / 8388607.0); // 1 / (2^23 - 1)
constexpr float ImuNormScale = 6.103515625e-05f;              // 2^-14
constexpr std::size_t Snc16BitSampleCount = 54;
constexpr std::size_t Snc24BitSampleCount = 81;
constexpr std::size_t TimestampSize = 4;

// Little-endian: byte 0 is the low byte, so 0x34, 0x12 reads as 0x1234.
std::uint16_t ReadUint16(const std::uint8_t* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

std::int16_t ReadInt16(const std::uint8_t* bytes)
{
    // The cast reads the same 16 bits as two's complement, so 0xFFFF becomes -1.
    return static_cast<std::int16_t>(ReadUint16(bytes));
}

std::uint32_t ReadUint32(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

std::int32_t ReadInt24(const std::uint8_t* bytes)
{
    // Example: bytes FF FF FF give 0xFFFFFF; the XOR gives 0x7FFFFF (8388607), and subtracting
    // 0x800000 gives -1. Bytes 00 00 80 give 0 - 0x800000 = -8388608.
    std::uint32_t value = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
                          (static_cast<std::uint32_t>(bytes[2]) << 16);
    // Bit 23 is the sign.
    return static_cast<std::int32_t>(value ^ 0x800000u) - 0x800000;
}

// Hands records over into a plain vector. Ownership passes only once the vector
// holds the record, so a push_back that fails to allocate does not leak it.
Parser::PackageConsumer AppendTo(std::vector<PackageData*>& packages)
{
    // The lambda holds `packages` by reference, so the consumer is usable only while that vector
    // lives; both callers use it within a single call.
    return [&packages](PackageDataPtr record) {
        packages.push_back(record.get());
        record.release();
    };
}

} // namespace

// Only the SNC and the two raw inertial streams get a SignalAnalyzer. The Cut functions look them
// up with map::at, which throws std::out_of_range for any other stream.
Parser::Parser(std::shared_ptr<Logger> logger, std::shared_ptr<Configuration> configuration,
               SignalAnalyzer::Clock clock)
    : m_logger(std::move(logger)), m_configuration(std::move(configuration))
{
    for (DataType type : {DataType::Snc, DataType::ImuAccRaw, DataType::ImuGyro})
        m_signalAnalyzers.emplace(type, std::make_shared<SignalAnalyzer>(type, m_logger, clock));
    // Sized for the largest package, 243 bytes, so parsing any package type fits without
    // regrowing.
    m_packageBytes.reserve(Snc24BitPackageSize);
}

Parser::~Parser() = default;

void Parser::HandleData(const std::vector<std::uint8_t>& bytes, std::vector<PackageData*>& packages)
{
    HandleData(bytes.data(), bytes.size(), AppendTo(packages));
}

void Parser::HandleData(const std::uint8_t* data, std::size_t length, const PackageConsumer& consume)
{
    // Without new bytes nothing can have completed; the whole-queue length
    // rules below must not reinterpret bytes that are merely waiting.
    if (data == nullptr || length == 0)
        return;

    // A queue of exactly these lengths is an untyped SNC notification, even
    // when its first byte looks like a type byte.
    const std::size_t queued = m_byteQueue.size() + length;
    // Example: with 50 bytes waiting and a 62-byte payload, the queue reaches 112, and the 50
    // older bytes become the front of an untyped 16-bit SNC package.
    if (queued == Snc16BitPackageSize || queued == Snc24BitPackageSize) {
        m_byteQueue.insert(m_byteQueue.end(), data, data + length);
        CutSncPackage(consume, static_cast<unsigned int>(queued));
        return;
    }

    const std::uint8_t* next = data;
    const std::uint8_t* const end = data + length;
    for (;;) {
        // The queue is topped up only while it holds less than one slice, so it never grows past a
        // slice plus what earlier calls left waiting.
        if (m_byteQueue.size() < QueueSlice && next != end) {
            const std::size_t take = std::min(QueueSlice, static_cast<std::size_t>(end - next));
            m_byteQueue.insert(m_byteQueue.end(), next, next + take);
            next += take;
        }
        if (m_byteQueue.empty())
            return;
        const std::size_t before = m_byteQueue.size();
        // The type byte stays at the front, and each Cut takes it along with the rest of the
        // package. Any byte value not listed in PackageType falls to the default case.
        switch (static_cast<PackageType>(m_byteQueue.front())) {
        case PackageType::ImuAccNorm:
            CutImuNormPackage(consume);
            break;
        case PackageType::ImuGyro:
            CutImuRawPackage(consume, PackageType::ImuGyro);
            break;
        case PackageType::Snc:
            // A typed SNC package is 113 bytes: the type byte, 54 two-byte samples and a four-byte
            // timestamp.
            CutSncPackage(consume, Snc16BitTypedPackageSize);
            break;
        case PackageType::ImuAccRaw:
            CutImuRawPackage(consume, PackageType::ImuAccRaw);
            break;
        case PackageType::ImuQuaternion:
            CutImuQuaternionPackage(consume);
            break;
        default:
            // The rest of the payload goes with the queue.
            ErrorMessage(m_logger) << "HandleImu wrong package format" << "\n";
            // Clear also empties the SNC, norm and quaternion windows, not only the queue.
            Clear();
            return;
        }
        // Nothing cut with the whole payload taken in: the package at the front
        // is incomplete and waits for the next payload.
        if (m_byteQueue.size() == before && next == end)
            return;
    }
}

void Parser::HandleSncPackage(std::vector<PackageData*>& packages, unsigned int size)
{
    CutSncPackage(AppendTo(packages), size);
}

void Parser::CutSncPackage(const PackageConsumer& consume, unsigned int size)
{
    // Any other size returns with the queue untouched.
    if (size != Snc16BitPackageSize && size != Snc16BitTypedPackageSize && size != Snc24BitPackageSize)
        return;
    // Cleared first because GetPacketData appends; leftover bytes would shift every offset in the
    // parse.
    m_packageBytes.clear();
    // This fails only when fewer than `size` bytes are queued; nothing is taken then, and the
    // package waits.
    if (!GetPacketData(m_byteQueue, size, m_packageBytes))
        return;

    auto record = std::make_unique<SncPackageData>();
    // 243 bytes are exactly 81 three-byte samples, so the 24-bit layout has neither a type byte
    // nor a timestamp. 112 is the untyped 16-bit layout, and 113 is the typed one, whose samples
    // start after the type byte.
    if (size == Snc24BitPackageSize)
        Parse24BitSncPackage(m_packageBytes, *record, size, 0);
    else
        Parse16BitSncPackage(m_packageBytes, *record, size, size == Snc16BitTypedPackageSize ? 1 : 0);
    // This runs before the copy goes into the window, so whatever compute writes into the record
    // is in both the window copy and the record handed over.
    m_signalAnalyzers.at(DataType::Snc)->compute(*record);
    m_sncPackages.push_back(*record);
    // The unique_ptr gives the record up only inside the PackageDataPtr, so a push_back that
    // throws above still frees it.
    consume(PackageDataPtr(record.release()));
}

void Parser::CutImuNormPackage(const PackageConsumer& consume)
{
    m_packageBytes.clear();
    // 21 bytes: the type byte, eight two-byte norms and a four-byte timestamp.
    if (!GetPacketData(m_byteQueue, ImuNormPackageSize, m_packageBytes))
        return;
    auto record = std::make_unique<ImuNormPackageData>();
    ParseImuNormPackage(m_packageBytes, *record);
    m_imuAccNormPackages.push_back(*record);
    consume(PackageDataPtr(record.release()));
}

void Parser::CutImuRawPackage(const PackageConsumer& consume, PackageType type)
{
    m_packageBytes.clear();
    // 53 bytes: the type byte, eight samples of three two-byte axes (48 bytes) and a four-byte
    // timestamp.
    if (!GetPacketData(m_byteQueue, ImuRawPackageSize, m_packageBytes))
        return;
    const bool gyro = type == PackageType::ImuGyro;
    auto record = std::make_unique<ImuRawPackageData>(type, 0.0f);
    // Gyro values are divided by m_gyroScale and accelerometer values by ImuAccRawScale, so a raw
    // accelerometer 8192 becomes 1.0.
    ParseImuRawPackage(m_packageBytes, *record, gyro ? m_gyroScale : ImuAccRawScale);
    m_signalAnalyzers.at(gyro ? DataType::ImuGyro : DataType::ImuAccRaw)->compute(*record);
    (gyro ? m_imuGyroPackages : m_imuAccRawPackages).push_back(*record);
    consume(PackageDataPtr(record.release()));
}

void Parser::CutImuQuaternionPackage(const PackageConsumer& consume)
{
    m_packageBytes.clear();
    // 37 bytes: the type byte, four quaternions of four two-byte components (32 bytes) and a
    // four-byte timestamp.
    if (!GetPacketData(m_byteQueue, ImuQuaternionPackageSize, m_packageBytes))
        return;
    auto record = std::make_unique<ImuQuaternionPackageData>(0.0f);
    ParseImuQuaternionPackage(m_packageBytes, *record);
    m_imuQuaternionPackages.push_back(*record);
    consume(PackageDataPtr(record.release()));
}

bool Parser::Parse16BitSncPackage(const std::vector<std::uint8_t>& bytes, SncPackageData& record, unsigned int size,
                                  unsigned int typeByte)
{
    // The samples take 108 bytes, so they end where the timestamp begins: byte 109 of a typed
    // package.
    const std::size_t sampleEnd = static_cast<std::size_t>(typeByte) + Snc16BitSampleCount * 2;
    // The size < TimestampSize check keeps the subtraction below from wrapping.
    if (size > bytes.size() || size < TimestampSize || sampleEnd > bytes.size()) {
        ErrorMessage(m_logger) << "Wrong snc package size" << "\n";
        return false;
    }
    // The timestamp is the last four bytes of the package: bytes 109 to 112 of a typed package, or
    // 108 to 111 of an untyped one.
    record.timestamp = ReadUint32(bytes.data() + size - TimestampSize);
    constexpr std::size_t channelCount = SncPackageData::NumChannels;
    constexpr std::size_t perChannel = Snc16BitSampleCount / channelCount;
    float* scaled[channelCount];
    float* unscaled[channelCount];
    for (std::size_t c = 0; c < channelCount; ++c) {
        // Samples are appended after any the record already holds, so each channel grows by 18 per
        // call instead of being overwritten.
        const std::size_t scaledStart = record.channels[c].size();
        record.channels[c].resize(scaledStart + perChannel);
        scaled[c] = record.channels[c].data() + scaledStart;
        const std::size_t unscaledStart = record.rawChannels[c].size();
        record.rawChannels[c].resize(unscaledStart + perChannel);
        unscaled[c] = record.rawChannels[c].data() + unscaledStart;
    }
    const std::uint8_t* sample = bytes.data() + typeByte;
    // Samples are interleaved channel by channel: sample i of channel c sits at typeByte + 2*(3*i
    // + c). With a type byte, the first sample of channel 2 is bytes 5 and 6.
    for (std::size_t i = 0; i < perChannel; ++i) {
        for (std::size_t c = 0; c < channelCount; ++c, sample += 2) {
            const float value = static_cast<float>(ReadInt16(sample));
            scaled[c][i] = value * Snc16BitScale;
            unscaled[c][i] = value;
        }
    }
    return true;
}

bool Parser::Parse24BitSncPackage(const std::vector<std::uint8_t>& bytes, SncPackageData& record, unsigned int,
                                  unsigned int offset)
{
    if (static_cast<std::size_t>(offset) + Snc24BitSampleCount * 3 > bytes.size()) {
        ErrorMessage(m_logger) << "Wrong snc package size" << "\n";
        return false;
    }
    // The 24-bit layout carries no timestamp, so the record gets 0.
    record.timestamp = 0;
    constexpr std::size_t perChannel = Snc24BitSampleCount / SncPackageData::NumChannels;
    for (auto& channel : record.channels)
        channel.reserve(channel.size() + perChannel);
    const std::uint8_t* sample = bytes.data() + offset;
    // Sample k goes to channel k % 3, which gives 27 per channel; rawChannels stays empty on this
    // path.
    for (std::size_t k = 0; k < Snc24BitSampleCount; ++k, sample += 3)
        record.channels[k % SncPackageData::NumChannels].push_back(ThreeBytes2float(sample));
    return true;
}

bool Parser::ParseImuNormPackage(const std::vector<std::uint8_t>& bytes, ImuNormPackageData& record)
{
    if (bytes.size() != ImuNormPackageSize) {
        ErrorMessage(m_logger) << "Wrong imu norm package size" << "\n";
        return false;
    }
    // Bytes 17 to 20 hold the timestamp, after the type byte and the norms in bytes 1 to 16.
    record.timestamp = ReadUint32(bytes.data() + ImuNormPackageSize - TimestampSize);
    record.values.reserve(record.values.size() + 8);
    for (std::size_t i = 0; i < 8; ++i)
        record.values.push_back(static_cast<float>(ReadUint16(bytes.data() + 1 + 2 * i)) * ImuNormScale);
    return true;
}

bool Parser::ParseImuRawPackage(const std::vector<std::uint8_t>& bytes, ImuRawPackageData& record, float scale)
{
    if (bytes.size() != ImuRawPackageSize) {
        ErrorMessage(m_logger) << "Wrong imu gyro package size" << "\n";
        return false;
    }
    record.timestamp = ReadUint32(bytes.data() + ImuRawPackageSize - TimestampSize);
    for (std::size_t s = 0; s < ImuRawPackageData::NumSamples; ++s) {
        // A record built without its sample vectors gets them here rather
        // than being written past their end.
        record.samples[s].resize(ImuRawPackageData::NumAxes);
        record.rawSamples[s].resize(ImuRawPackageData::NumAxes);
        for (std::size_t a = 0; a < ImuRawPackageData::NumAxes; ++a) {
            // Axis a of sample s is at 1 + 6*s + 2*a. The last one (s = 7, a = 2) is bytes 47 and
            // 48, which leaves bytes 49 to 52 for the timestamp.
            const float value = static_cast<float>(ReadInt16(bytes.data() + 1 + 6 * s + 2 * a));
            record.samples[s][a] = value / scale;
            record.rawSamples[s][a] = value;
        }
    }
    return true;
}

bool Parser::ParseImuQuaternionPackage(const std::vector<std::uint8_t>& bytes, ImuQuaternionPackageData& record)
{
    if (bytes.size() != ImuQuaternionPackageSize) {
        ErrorMessage(m_logger) << "Wrong imu quaternion package size" << "\n";
        return false;
    }
    record.timestamp = ReadUint32(bytes.data() + ImuQuaternionPackageSize - TimestampSize);
    for (std::size_t q = 0; q < ImuQuaternionPackageData::NumQuaternions; ++q) {
        record.quaternions[q].resize(ImuQuaternionPackageData::NumComponents);
        // Component c of quaternion q is at 1 + 8*q + 2*c; with the default scale, a raw 100
        // becomes 1.0.
        for (std::size_t c = 0; c < ImuQuaternionPackageData::NumComponents; ++c)
            record.quaternions[q][c] =
                static_cast<float>(ReadInt16(bytes.data() + 1 + 8 * q + 2 * c)) / m_quaternionScale;
    }
    return true;
}

bool Parser::ParseImuGyroPackage(const std::vector<std::uint8_t>& bytes, ImuGyroPackageData& record)
{
    // Same scale as CutImuRawPackage uses for the gyro stream; 400 uses the accelerometer's.
    return ParseImuRawPackage(bytes, record, m_gyroScale);
}

bool Parser::ParseImuAccRawPackage(const std::vector<std::uint8_t>& bytes, ImuAccRawPackageData& record)
{
    return ParseImuRawPackage(bytes, record, ImuAccRawScale);
}

void Parser::ParseImuAccNormFromRawPackage(const ImuAccRawPackageData& raw, ImuNormPackageData& norm)
{
    // Only the timestamp is copied; the norm record keeps its own type and frequency fields.
    norm.timestamp = raw.timestamp;
    norm.values.clear();
    // Each of the eight samples becomes one value, the RMS of its three scaled axes: (1, 1, 1)
    // gives 1, and (3, 0, 0) gives about 1.732.
    for (const auto& sample : raw.samples)
        norm.values.push_back(GetVectorRMS(sample));
}

bool Parser::GetSncValues(std::size_t n, std::vector<SncPackageData>& out) const
{
    return GetQueueValues(m_sncPackages, n, out);
}

bool Parser::GetImuAccNormValues(std::size_t n, std::vector<ImuNormPackageData>& out) const
{
    return GetQueueValues(m_imuAccNormPackages, n, out);
}

bool Parser::GetImuQuaternionValues(std::size_t n, std::vector<ImuQuaternionPackageData>& out) const
{
    return GetQueueValues(m_imuQuaternionPackages, n, out);
}

bool Parser::GetImuGyroValues(std::size_t n, std::vector<ImuRawPackageData>& out) const
{
    return GetQueueValues(m_imuGyroPackages, n, out);
}

bool Parser::GetImuAccRawValues(std::size_t n, std::vector<ImuRawPackageData>& out) const
{
    return GetQueueValues(m_imuAccRawPackages, n, out);
}

void Parser::PopLastSncValue(std::size_t n)
{
    PopLastValues(m_sncPackages, n);
}

void Parser::PopLastImuAccNormValue(std::size_t n)
{
    PopLastValues(m_imuAccNormPackages, n);
}

void Parser::PopLastImuQuaternionValue(std::size_t n)
{
    PopLastValues(m_imuQuaternionPackages, n);
}

void Parser::PopLastImuGyroValue(std::size_t n)
{
    PopLastValues(m_imuGyroPackages, n);
}

void Parser::PopLastImuAccRawValue(std::size_t n)
{
    PopLastValues(m_imuAccRawPackages, n);
}

void Parser::Clear()
{
    m_byteQueue.clear();
    m_sncPackages.clear();
    m_imuAccNormPackages.clear();
    m_imuQuaternionPackages.clear();
}

void Parser::AddBytesToQueue(std::deque<std::uint8_t>& queue, const std::vector<std::uint8_t>& bytes)
{
    queue.insert(queue.end(), bytes.begin(), bytes.end());
}

float Parser::Bytes2float(const std::uint8_t* bytes)
{
    // Example: bytes 00 80 read as -32768 and scale to exactly -1.0, while 0xFF 0x7F gives 32767
    // times 2^-15, just under 1.
    return static_cast<float>(ReadInt16(bytes)) * Snc16BitScale;
}

std::int16_t Parser::Bytes2short(const std::uint8_t* bytes)
{
    return ReadInt16(bytes);
}

float Parser::ThreeBytes2float(const std::uint8_t* bytes)
{
    // Bytes FF FF 7F give 8388607 and scale to 1.0; bytes 00 00 80 give -8388608, which lands
    // slightly below -1.
    return static_cast<float>(ReadInt24(bytes)) * Snc24BitScale;
}

float Parser::GetVectorRMS(const std::vector<float>& values)
{
    // Squares are summed in double and divided by the count before the root is taken.
    double squares = 0.0;
    for (float value : values)
        squares += static_cast<double>(value) * value;
    return static_cast<float>(std::sqrt(squares / static_cast<double>(values.size())));
}

bool Parser::GetPacketData(std::deque<std::uint8_t>& queue, std::size_t length, std::vector<std::uint8_t>& out)
{
    if (queue.size() < length)
        return false;
    // The first `length` bytes are appended to `out` and then erased, so the next package is at
    // the front for the next call.
    const auto end = queue.begin() + static_cast<std::ptrdiff_t>(length);
    out.insert(out.end(), queue.begin(), end);
    queue.erase(queue.begin(), end);
    return true;
}

template <typename Record>
bool Parser::GetQueueValues(const std::deque<Record>& window, std::size_t n, std::vector<Record>& out)
{
    if (window.size() < n)
        return false;
    out.reserve(out.size() + n);
    // The newest n are the last n of the deque. n = 0 returns true and appends nothing.
    out.insert(out.end(), window.end() - static_cast<std::ptrdiff_t>(n), window.end());
    return true;
}

template <typename Record>
void Parser::PopLastValues(std::deque<Record>& window, std::size_t n)
{
    // n = 0 empties the window; a window already at or below n is left as it is.
    while (window.size() > n)
        window.pop_front();
}

} // namespace Tolva::Computation
