#pragma once

// Cuts the band's SNC and inertial notifications into package records. The
// notifications do not align with packages, so bytes wait in a queue until a
// whole package is there; every record cut is handed to the caller and a copy
// kept in that stream's window.

#include "Enumerations.h"
#include "Logger.h"
#include "PackageData.h"
#include "SignalAnalyzer.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace Tolva::Computation {

class Configuration;

class Parser {
public:
    static constexpr unsigned int Snc16BitPackageSize = 112;
    static constexpr unsigned int Snc16BitTypedPackageSize = 113;
    static constexpr unsigned int Snc24BitPackageSize = 243;
    static constexpr unsigned int ImuNormPackageSize = 21;
    static constexpr unsigned int ImuRawPackageSize = 53;
    static constexpr unsigned int ImuQuaternionPackageSize = 37;
    static constexpr float ImuAccRawScale = 8192.0f;

    // `clock` drives the signal statistics; empty means the steady clock.
    Parser(std::shared_ptr<Logger> logger, std::shared_ptr<Configuration> configuration,
           SignalAnalyzer::Clock clock = {});
    ~Parser();

    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // Receives each record as soon as it is cut, before the next one is cut.
    using PackageConsumer = std::function<void(PackageDataPtr)>;

    // Appends `bytes` to the queue and appends one new record per complete
    // package to `packages`, in stream order. The caller owns the records and
    // releases them with PackageDataDeleter.
    void HandleData(const std::vector<std::uint8_t>& bytes, std::vector<PackageData*>& packages);
    // The same packages, handed to `consume` one at a time. The bytes enter the
    // queue a slice at a time as cutting needs them, so neither the queue nor the
    // records of a long payload pile up: a consumer that trims the windows keeps
    // the memory of the call bounded whatever the payload's length.
    void HandleData(const std::uint8_t* data, std::size_t length, const PackageConsumer& consume);
    // Cuts one SNC package of `size` bytes (112, 113 or 243) if that many are queued.
    void HandleSncPackage(std::vector<PackageData*>& packages, unsigned int size);

    // The parse functions read only inside `bytes`: a buffer too short for the
    // layout is logged and leaves the record untouched.
    bool Parse16BitSncPackage(const std::vector<std::uint8_t>& bytes, SncPackageData& record, unsigned int size,
                              unsigned int typeByte);
    bool Parse24BitSncPackage(const std::vector<std::uint8_t>& bytes, SncPackageData& record, unsigned int size,
                              unsigned int offset);
    bool ParseImuNormPackage(const std::vector<std::uint8_t>& bytes, ImuNormPackageData& record);
    bool ParseImuRawPackage(const std::vector<std::uint8_t>& bytes, ImuRawPackageData& record, float scale);
    bool ParseImuQuaternionPackage(const std::vector<std::uint8_t>& bytes, ImuQuaternionPackageData& record);
    bool ParseImuGyroPackage(const std::vector<std::uint8_t>& bytes, ImuGyroPackageData& record);
    bool ParseImuAccRawPackage(const std::vector<std::uint8_t>& bytes, ImuAccRawPackageData& record);
    void ParseImuAccNormFromRawPackage(const ImuAccRawPackageData& raw, ImuNormPackageData& norm);

    // Append copies of the newest n records, oldest first, when at least n
    // are held; otherwise append nothing and return false.
    bool GetSncValues(std::size_t n, std::vector<SncPackageData>& out) const;
    bool GetImuAccNormValues(std::size_t n, std::vector<ImuNormPackageData>& out) const;
    bool GetImuQuaternionValues(std::size_t n, std::vector<ImuQuaternionPackageData>& out) const;
    bool GetImuGyroValues(std::size_t n, std::vector<ImuRawPackageData>& out) const;
    bool GetImuAccRawValues(std::size_t n, std::vector<ImuRawPackageData>& out) const;

    // Drop the oldest records until at most n remain.
    void PopLastSncValue(std::size_t n);
    void PopLastImuAccNormValue(std::size_t n);
    void PopLastImuQuaternionValue(std::size_t n);
    void PopLastImuGyroValue(std::size_t n);
    void PopLastImuAccRawValue(std::size_t n);

    // Empties the byte queue and the SNC, accelerometer-norm and quaternion
    // windows; the gyroscope and raw-accelerometer windows and the statistics stay.
    void Clear();

    void SetHand(HandType hand) { m_hand = hand; }
    HandType GetHand() const { return m_hand; }

    std::size_t GetQueuedByteCount() const { return m_byteQueue.size(); }

    static void AddBytesToQueue(std::deque<std::uint8_t>& queue, const std::vector<std::uint8_t>& bytes);
    // Little-endian signed 16-bit value times 2^-15.
    static float Bytes2float(const std::uint8_t* bytes);
    static std::int16_t Bytes2short(const std::uint8_t* bytes);
    // Little-endian signed 24-bit value times float(1 / (2^23 - 1)).
    static float ThreeBytes2float(const std::uint8_t* bytes);
    // Root mean square; not a number for an empty vector.
    static float GetVectorRMS(const std::vector<float>& values);

private:
    // Bytes taken into the queue at a time; larger than any package, so a
    // package that the whole payload completes is always whole in the queue.
    static constexpr std::size_t QueueSlice = 4096;

    bool GetPacketData(std::deque<std::uint8_t>& queue, std::size_t length, std::vector<std::uint8_t>& out);
    void CutSncPackage(const PackageConsumer& consume, unsigned int size);
    void CutImuNormPackage(const PackageConsumer& consume);
    void CutImuRawPackage(const PackageConsumer& consume, PackageType type);
    void CutImuQuaternionPackage(const PackageConsumer& consume);

    template <typename Record>
    static bool GetQueueValues(const std::deque<Record>& window, std::size_t n, std::vector<Record>& out);
    template <typename Record>
    static void PopLastValues(std::deque<Record>& window, std::size_t n);

    std::deque<std::uint8_t> m_byteQueue;
    std::deque<SncPackageData> m_sncPackages;
    std::deque<ImuNormPackageData> m_imuAccNormPackages;
    std::deque<ImuQuaternionPackageData> m_imuQuaternionPackages;
    std::deque<ImuRawPackageData> m_imuGyroPackages;
    std::deque<ImuRawPackageData> m_imuAccRawPackages;
    std::map<DataType, std::shared_ptr<SignalAnalyzer>> m_signalAnalyzers;
    HandType m_hand = HandType::Left;
    std::shared_ptr<Logger> m_logger;
    std::shared_ptr<Configuration> m_configuration;
    float m_gyroScale = 16.384f;
    float m_quaternionScale = 100.0f;
    // The bytes of the package being parsed, reused to spare an allocation per package.
    std::vector<std::uint8_t> m_packageBytes;
};

} // namespace Tolva::Computation
