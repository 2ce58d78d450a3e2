/*
 * A stopwatch that measures from the system clock's epoch until the first Start, and afterwards
 * from the monotonic reading taken at the last Start. Stop adds each interval to a total and logs
 * it, clearing the total every `period` stops. The file also formats the current wall-clock time
 * as an ISO-8601 stamp in UTC or local time.
 */
#include "Timer.h"

#include <ctime>

namespace Tolva::Computation {

// m_start is value-initialised to the system clock's epoch, which is why elapsed time before Start
// is absolute time.
Timer::Timer(const std::string& name, std::shared_ptr<Logger> logger, unsigned int period)
    : m_start(), m_logger(std::move(logger)), m_name(name), m_period(period)
{
}

Timer::~Timer() = default;

void Timer::SetMonotonicClock(MonotonicClock clock)
{
    m_clock = std::move(clock);
}

std::chrono::nanoseconds Timer::MonotonicNow() const
{
    if (m_clock) {
        // A non-empty injected clock replaces the steady clock for every reading.
        return m_clock();
    }
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

void Timer::Start()
{
    m_start = std::chrono::system_clock::now();
    m_monotonicStart = MonotonicNow();
    m_started = true;
}

std::chrono::nanoseconds Timer::Elapsed() const
{
    if (m_started) {
        return MonotonicNow() - m_monotonicStart;
    }
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now() - m_start);
}

double Timer::GetElapsedTime()
{
    return std::chrono::duration<double>(Elapsed()).count();
}

std::int64_t Timer::GetMillisElapsedTime()
{
    // duration_cast truncates toward zero.
    return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Elapsed()).count());
}

void Timer::Stop()
{
    // Stop does not restart the timer, so each interval runs from the last Start. Example: period
    // 3 with stops at 10, 20 and 30 ms gives a total of 60 ms. The third stop logs an average of
    // 20 ms, then clears the total.
    m_total += GetElapsedTime();
    m_count += 1;
    Print();
    if (m_count == m_period) {
        m_count = 0;
        m_total = 0.0;
    }
}

void Timer::Print()
{
    // With period 1 the total is cleared on every stop, so each line shows one interval.
    if (m_period == 1) {
        DebugMessage(m_logger) << m_name << " " << m_total * 1000 << "ms";
    } else if (m_count == m_period) {
        DebugMessage(m_logger) << m_name << " " << m_total * 1000 << "ms"
                               << " num of samples = " << m_count << " average = " << m_total / m_count * 1000 << "ms";
    }
}

namespace {
void ToUtc(std::time_t time, std::tm& out)
{
#ifdef _WIN32
    gmtime_s(&out, &time);
#else
    gmtime_r(&time, &out);
#endif
}

void ToLocal(std::time_t time, std::tm& out)
{
#ifdef _WIN32
    localtime_s(&out, &time);
#else
    localtime_r(&time, &out);
#endif
}

std::string Format(const std::tm& time)
{
    char text[32];
    // strftime returns 0 when the text does not fit in the buffer, which gives an empty string. A
    // four-digit year gives 19 characters.
    const size_t length = std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%S", &time);
    return std::string(text, length);
}
} // namespace

std::string Timer::getISO8601Timestamp()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    ToUtc(now, utc);
    // Only the UTC form gets the Z suffix; the local form carries no offset.
    return Format(utc) + "Z";
}

std::string Timer::getLocalISO8601Timestamp()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    ToLocal(now, local);
    return Format(local);
}

} // namespace Tolva::Computation
