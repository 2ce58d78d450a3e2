#pragma once

// Per-stream signal statistics: packages counted in the last whole second, the
// spread of the last ten per-second counts and, for SNC, each channel's RMS
// over its last 180 samples.

#include "Enumerations.h"
#include "Logger.h"
#include "PackageData.h"
#include "SizedQueue.h"
#include "Timer.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Tolva::Computation {

class SignalAnalyzer {
public:
    // The counting period's clock; tests inject their own so periods can end
    // without waiting. Empty means the steady clock.
    using Clock = Timer::MonotonicClock;

    SignalAnalyzer(DataType dataType, std::shared_ptr<Logger> logger);
    SignalAnalyzer(DataType dataType, std::shared_ptr<Logger> logger, Clock clock);

    // Counts the package and writes frequency and frequencyStd into it.
    void compute(PackageData& record);
    // The same, then the three channel RMS values.
    void compute(SncPackageData& record);

    DataType GetDataType() const { return m_dataType; }

private:
    static constexpr double PeriodSeconds = 1.0;
    static constexpr std::size_t SamplesPerChannel = 180;

    double calculateStandardDeviation() const;
    void calculateRMS(SncPackageData& record);

    DataType m_dataType;
    std::shared_ptr<Logger> m_logger;
    Timer m_timer;
    std::int32_t m_packageCount = 0;
    std::int32_t m_lastPackageCount = 0;
    SizedQueue<double, 10> m_packageCounts;
    double m_frequencyStd = 0.0;
    std::array<SizedQueue<double, SamplesPerChannel>, SncPackageData::NumChannels> m_sncSamples;
};

} // namespace Tolva::Computation
