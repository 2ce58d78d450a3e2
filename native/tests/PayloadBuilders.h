/*
 * Builds band payloads byte by byte for tests and benchmarks, without going through the parser.
 * Small Append helpers write each field little-endian. The payload builders lay out a fixed number
 * of samples after an optional type byte, and most of them end with a 32-bit time stamp; Concat
 * joins finished payloads into one stream. The pattern functions make fixed sample arrays for the
 * builders, several of them set to the extremes of their range.
 */
#pragma once

// Builds band payloads byte by byte, independently of the parser, for tests
// and benchmarks: every multi-byte field little-endian, the type byte first.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace Tolva::Computation::Testing {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t NormTypeByte = 1;
constexpr std::uint8_t GyroTypeByte = 4;
constexpr std::uint8_t SncTypeByte = 8;
constexpr std::uint8_t AccRawTypeByte = 10;
constexpr std::uint8_t QuaternionTypeByte = 11;

using Snc16Samples = std::array<std::int16_t, 54>;   // interleaved channel 0, 1, 2, 0, ...
using Snc24Samples = std::array<std::int32_t, 81>;   // each within -2^23 .. 2^23 - 1
using NormValues = std::array<std::uint16_t, 8>;
using ImuSamples = std::array<std::array<std::int16_t, 3>, 8>; // [sample][x, y, z]
using Quaternions = std::array<std::array<std::int16_t, 4>, 4>;

inline void AppendUint16(Bytes& out, std::uint16_t value)
{
    // Low byte first: 0x1234 goes out as 0x34, 0x12.
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

inline void AppendInt16(Bytes& out, std::int16_t value)
{
    // The cast keeps the two's-complement bits, so -2 goes out as 0xFE, 0xFF.
    AppendUint16(out, static_cast<std::uint16_t>(value));
}

inline void AppendInt24(Bytes& out, std::int32_t value)
{
    // The mask keeps the low three bytes of the two's-complement form: -2 becomes 0xFFFFFE and is
    // written FE FF FF. Values outside -2^23 .. 2^23 - 1 lose their upper bits.
    const auto bits = static_cast<std::uint32_t>(value) & 0xFFFFFFu;
    out.push_back(static_cast<std::uint8_t>(bits & 0xFF));
    out.push_back(static_cast<std::uint8_t>((bits >> 8) & 0xFF));
    out.push_back(static_cast<std::uint8_t>((bits >> 16) & 0xFF));
}

inline void AppendUint32(Bytes& out, std::uint32_t value)
{
    // Four bytes, lowest first, the same order as AppendUint16.
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
}

// 112 bytes untyped, 113 with the type byte.
inline Bytes SncPayload16(const Snc16Samples& samples, std::uint32_t timestamp, bool typed)
{
    Bytes out;
    // 54 two-byte samples plus a four-byte time stamp make 112 bytes; the type byte makes 113.
    out.reserve(113);
    if (typed)
        out.push_back(SncTypeByte);
    for (std::int16_t sample : samples)
        AppendInt16(out, sample);
    AppendUint32(out, timestamp);
    return out;
}

// 243 bytes: no type byte, no time stamp.
inline Bytes SncPayload24(const Snc24Samples& samples)
{
    Bytes out;
    // 81 samples of three bytes each make 243.
    out.reserve(243);
    for (std::int32_t sample : samples)
        AppendInt24(out, sample);
    return out;
}

// 21 bytes.
inline Bytes ImuNormPayload(const NormValues& values, std::uint32_t timestamp)
{
    // Type byte, eight two-byte values, then the time stamp: 1 + 16 + 4 = 21.
    Bytes out{NormTypeByte};
    for (std::uint16_t value : values)
        AppendUint16(out, value);
    AppendUint32(out, timestamp);
    return out;
}

// 53 bytes; `typeByte` is GyroTypeByte or AccRawTypeByte.
inline Bytes ImuRawPayload(std::uint8_t typeByte, const ImuSamples& samples, std::uint32_t timestamp)
{
    // Eight samples of x, y and z at two bytes each: 1 + 48 + 4 = 53.
    Bytes out{typeByte};
    for (const auto& sample : samples)
        for (std::int16_t axis : sample)
            AppendInt16(out, axis);
    AppendUint32(out, timestamp);
    return out;
}

inline Bytes GyroPayload(const ImuSamples& samples, std::uint32_t timestamp)
{
    return ImuRawPayload(GyroTypeByte, samples, timestamp);
}

inline Bytes AccRawPayload(const ImuSamples& samples, std::uint32_t timestamp)
{
    return ImuRawPayload(AccRawTypeByte, samples, timestamp);
}

// 37 bytes.
inline Bytes QuaternionPayload(const Quaternions& quaternions, std::uint32_t timestamp)
{
    // Four quaternions of four components in array order: 1 + 32 + 4 = 37.
    Bytes out{QuaternionTypeByte};
    for (const auto& quaternion : quaternions)
        for (std::int16_t component : quaternion)
            AppendInt16(out, component);
    AppendUint32(out, timestamp);
    return out;
}

inline Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    // Parts are appended in list order, so two typed 16-bit SNC payloads give 226 bytes.
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Deterministic sample patterns that reach both signs and the extremes; `seed`
// varies them between packages.
inline Snc16Samples Snc16Pattern(int seed = 0)
{
    Snc16Samples samples{};
    for (std::size_t k = 0; k < samples.size(); ++k)
        samples[k] = static_cast<std::int16_t>(static_cast<std::int32_t>((k * 1237 + seed * 7919) % 65536) - 32768);
    samples[0] = -32768;
    samples[1] = 32767;
    return samples;
}

inline Snc24Samples Snc24Pattern(int seed = 0)
{
    Snc24Samples samples{};
    for (std::size_t k = 0; k < samples.size(); ++k)
        samples[k] =
            static_cast<std::int32_t>((k * 209719 + static_cast<std::size_t>(seed) * 104729) % 16777216) - 8388608;
    samples[0] = -8388608;
    samples[1] = 8388607;
    return samples;
}

inline ImuSamples ImuPattern(int seed = 0)
{
    ImuSamples samples{};
    for (std::size_t s = 0; s < samples.size(); ++s)
        for (std::size_t a = 0; a < 3; ++a)
            samples[s][a] =
                static_cast<std::int16_t>(static_cast<std::int32_t>((s * 3 + a) * 2731 + seed * 331) % 65536 - 32768);
    samples[0][0] = -32768;
    samples[7][2] = 32767;
    return samples;
}

inline Quaternions QuaternionPattern(int seed = 0)
{
    Quaternions quaternions{};
    for (std::size_t q = 0; q < quaternions.size(); ++q)
        for (std::size_t c = 0; c < 4; ++c)
            quaternions[q][c] = static_cast<std::int16_t>(static_cast<int>(q * 4 + c) * 13 - 100 + seed);
    return quaternions;
}

inline NormValues NormPattern(int seed = 0)
{
    NormValues values{};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<std::uint16_t>((i * 8191 + static_cast<std::size_t>(seed) * 17) % 65536);
    values[7] = 65535;
    return values;
}

} // namespace Tolva::Computation::Testing
