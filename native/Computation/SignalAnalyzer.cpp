/*
 * Counts packages in periods of one second on the timer, then writes the count of the last
 * finished period and the spread of the last ten period counts into each record. For SNC records
 * it also keeps each channel's newest 180 samples and writes their RMS. The timer starts at
 * construction on the given or steady clock. A period closes only inside compute, so no values
 * change while no packages arrive.
 */
#include "SignalAnalyzer.h"

#include <cmath>
#include <utility>

namespace Tolva::Computation {

SignalAnalyzer::SignalAnalyzer(DataType dataType, std::shared_ptr<Logger> logger)
    : SignalAnalyzer(dataType, std::move(logger), Clock())
{
}

SignalAnalyzer::SignalAnalyzer(DataType dataType, std::shared_ptr<Logger> logger, Clock clock)
    : m_dataType(dataType), m_logger(std::move(logger)), m_timer("SignalStatsProcessor Timer", m_logger, 1)
{
    // The clock goes in before Start, so the start reading and every later reading come from the
    // same clock.
    m_timer.SetMonotonicClock(std::move(clock));
    m_timer.Start();
}

void SignalAnalyzer::compute(PackageData& record)
{
    ++m_packageCount;
    // A period ends only when a package arrives; that package counts into it.
    if (m_timer.GetElapsedTime() > PeriodSeconds) {
        m_lastPackageCount = m_packageCount;
        m_packageCount = 0;
        m_timer.Start();
        m_packageCounts.Push(static_cast<double>(m_lastPackageCount));
        // Example: with counts 100 and 110 held, the mean is 105, the squares sum to 50, and
        // sqrt(50 / 10) is about 2.24. With only one count held the result is 0.
        m_frequencyStd = calculateStandardDeviation();
    }
    // The record gets the last finished period's count, not the running one. It stays 0 until the
    // first period ends.
    record.frequency = m_lastPackageCount;
    record.frequencyStd = static_cast<float>(m_frequencyStd);
}

void SignalAnalyzer::compute(SncPackageData& record)
{
    // The base counting runs first, so an SNC record gets frequency and frequencyStd like any
    // other record.
    compute(static_cast<PackageData&>(record));
    calculateRMS(record);
}

double SignalAnalyzer::calculateStandardDeviation() const
{
    const auto& counts = m_packageCounts.m_queue;
    if (counts.empty())
        return 0.0;
    double sum = 0.0;
    for (double count : counts)
        sum += count;
    const double mean = sum / static_cast<double>(counts.size());
    double squares = 0.0;
    for (double count : counts)
        squares += (count - mean) * (count - mean);
    // Deliberately ten, not the number of counts held.
    return std::sqrt(squares / 10.0);
}

void SignalAnalyzer::calculateRMS(SncPackageData& record)
{
    for (std::size_t c = 0; c < SncPackageData::NumChannels; ++c) {
        auto& queue = m_sncSamples[c];
        for (float value : record.channels[c])
            queue.Push(value);
        // Summed afresh over the window: a running sum would carry rounding
        // left by samples that have already left it.
        double squares = 0.0;
        for (double sample : queue.m_queue)
            squares += sample * sample;
        const std::size_t held = queue.m_queue.size();
        // A channel that has had no samples yet gets 0 instead of a division by zero. Example:
        // samples 3 and 4 give sqrt(25 / 2), about 3.54.
        record.rms[c] = held == 0 ? 0.0f : static_cast<float>(std::sqrt(squares / static_cast<double>(held)));
    }
}

} // namespace Tolva::Computation
