#pragma once

// Per-stream signal statistics: packages counted in the last whole second, the
// spread of the last ten per-second counts and, for SNC, each channel's RMS
// over its last 180 samples.

#include "Enumerations.h"
#include "Logger.h"
#include "PackageData.h"
#include "SizedQueue.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace Tolva::Computation {

class SignalAnalyzer {
public:
    // Seconds on a monotonic scale; only differences are used. Tests inject
    // their own so periods can end without waiting.
    using Clock = std::function<double()>;

    SignalAnalyzer(DataType dataType, std::shared_ptr<Logger> logger);
    SignalAnalyzer(DataType dataType, std::shared_ptr<Logger> logger, Clock clock);

    // Counts the package and writes frequency and frequencyStd into it.
    void compute(PackageData& record);
    // The same, then the three channel RMS values.
    void compute(SncPackageData& record);

    DataType GetDataType() const { return m_dataType; }

    static Clock SteadyClock();

private:
    static constexpr double PeriodSeconds = 1.0;
    static constexpr std::size_t SamplesPerChannel = 180;

    double calculateStandardDeviation() const;
    void calculateRMS(SncPackageData& record);

    DataType m_dataType;
    std::shared_ptr<Logger> m_logger;
    Clock m_clock;
    double m_periodStart = 0.0;
    std::int32_t m_packageCount = 0;
    std::int32_t m_lastPackageCount = 0;
    SizedQueue<double, 10> m_packageCounts;
    double m_frequencyStd = 0.0;
    std::array<SizedQueue<double, SamplesPerChannel>, SncPackageData::NumChannels> m_sncSamples;
};

} // namespace Tolva::Computation
