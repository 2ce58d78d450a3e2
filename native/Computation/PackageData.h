#pragma once

// In-memory records of the band's sensor packages after parsing, plus the
// deleter that releases a record through its real type (the common head has
// no virtual destructor).

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tolva::Computation {

// The type byte of a package on the wire.
enum class PackageType : std::int32_t {
    ImuAccNorm = 1,
    ImuGyro = 4,
    Snc = 8,
    ImuAccRaw = 10,
    ImuQuaternion = 11,
};

struct PackageData {
    PackageType packageType = PackageType::Snc;
    // As received: bit 31 carries the band's button state.
    std::uint32_t timestamp = 0;
    // Packages of this stream in the last whole second; 0 without statistics.
    std::int32_t frequency = 0;
    float frequencyStd = 0.0f;
};

struct SncPackageData : PackageData {
    static constexpr std::size_t NumChannels = 3;

    SncPackageData();
    SncPackageData(const SncPackageData&) = default;
    SncPackageData(SncPackageData&&) noexcept = default;
    SncPackageData& operator=(const SncPackageData&) = default;
    SncPackageData& operator=(SncPackageData&&) noexcept = default;

    // Scaled samples per channel in arrival order (18 or 27 each).
    std::array<std::vector<float>, NumChannels> channels;
    // The 16-bit samples unscaled; empty for a 24-bit package.
    std::array<std::vector<float>, NumChannels> rawChannels;
    // Per channel, RMS of the last 180 scaled samples up to this package.
    std::array<float, NumChannels> rms{};
    std::string tag;
};

struct ImuRawPackageData : PackageData {
    static constexpr std::size_t NumSamples = 8;
    static constexpr std::size_t NumAxes = 3;

    // Eight samples of three axes, every value `init`.
    ImuRawPackageData(PackageType type, float init);
    // Eight empty sample vectors.
    explicit ImuRawPackageData(PackageType type);
    ImuRawPackageData(const ImuRawPackageData&) = default;
    // Takes the vectors over; the source keeps its head and sixteen empty vectors.
    ImuRawPackageData(ImuRawPackageData&& other) noexcept;
    ImuRawPackageData& operator=(const ImuRawPackageData&) = default;
    ImuRawPackageData& operator=(ImuRawPackageData&& other) noexcept;

    // x, y, z of each sample divided by the stream's scale.
    std::array<std::vector<float>, NumSamples> samples;
    std::array<std::vector<float>, NumSamples> rawSamples;
};

// Named forms of the two raw inertial streams.
struct ImuGyroPackageData : ImuRawPackageData {
    ImuGyroPackageData() : ImuRawPackageData(PackageType::ImuGyro, 0.0f) {}
};

struct ImuAccRawPackageData : ImuRawPackageData {
    ImuAccRawPackageData() : ImuRawPackageData(PackageType::ImuAccRaw, 0.0f) {}
};

struct ImuNormPackageData : PackageData {
    ImuNormPackageData();

    // Eight norm values in arrival order.
    std::vector<float> values;
};

struct ImuQuaternionPackageData : PackageData {
    static constexpr std::size_t NumQuaternions = 4;
    static constexpr std::size_t NumComponents = 4;

    explicit ImuQuaternionPackageData(float init);
    ImuQuaternionPackageData(const ImuQuaternionPackageData&) = default;
    ImuQuaternionPackageData(ImuQuaternionPackageData&&) noexcept = default;
    ImuQuaternionPackageData& operator=(const ImuQuaternionPackageData&) = default;
    ImuQuaternionPackageData& operator=(ImuQuaternionPackageData&&) noexcept = default;

    // Components of each quaternion in wire order.
    std::array<std::vector<float>, NumQuaternions> quaternions;
};

// Deletes a record as the type its packageType names. Records of an unknown
// type are deleted as the bare head.
struct PackageDataDeleter {
    void operator()(PackageData* record) const noexcept;
};

using PackageDataPtr = std::unique_ptr<PackageData, PackageDataDeleter>;

} // namespace Tolva::Computation
