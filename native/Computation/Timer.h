#pragma once

// A named stopwatch: elapsed times for the signal statistics, the recorder and the
// clickers, intervals summed into a report every `period` samples, and ISO-8601
// time stamps of the current time.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Logger.h"

namespace Tolva::Computation {

class Timer {
public:
    // Time since an arbitrary fixed point, never going backwards.
    using MonotonicClock = std::function<std::chrono::nanoseconds()>;

    Timer(const std::string& name, std::shared_ptr<Logger> logger, unsigned int period);
    ~Timer();

    // From here on the timer measures on the monotonic clock, so wall-clock steps
    // do not bend the elapsed times.
    void Start();

    // Until the first Start the timer measures from the system clock's epoch: the
    // elapsed time is then the absolute time since 1970-01-01 UTC, which the
    // recorder's app time stamps rely on.
    double GetElapsedTime();
    // 64 bits everywhere: milliseconds since the epoch overflow a 32-bit long
    // (Windows) in under a month.
    std::int64_t GetMillisElapsedTime();

    void Stop();
    void Print();

    std::string getISO8601Timestamp();
    std::string getLocalISO8601Timestamp();

    // Replaces the monotonic clock (tests step time by hand); an empty function
    // restores the steady clock. Set it before Start, since the elapsed time
    // subtracts the start reading from a reading of the clock set now.
    void SetMonotonicClock(MonotonicClock clock);

private:
    std::chrono::nanoseconds Elapsed() const;
    std::chrono::nanoseconds MonotonicNow() const;

    std::chrono::system_clock::time_point m_start;
    std::shared_ptr<Logger> m_logger;
    std::string m_name;
    double m_total = 0.0;
    unsigned int m_count = 0;
    unsigned int m_period;
    bool m_started = false;
    std::chrono::nanoseconds m_monotonicStart{0};
    MonotonicClock m_clock;
};

} // namespace Tolva::Computation
