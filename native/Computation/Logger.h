#pragma once

// The library's one logging mechanism: a Logger filters by severity and writes to
// standard output or to a text sink; a message is a text stream that hands its text
// to the logger when it ends, so a log line is one expression on a temporary:
//     ErrorMessage(m_logger) << "Handle DATA Tolva error " << e.what();

#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>

namespace Tolva::Computation {

class LogMessage;

class Logger {
public:
    enum Severity : int {
        Debug = 0,
        Info = 1,
        Warning = 2,
        Error = 3,
    };

    using Sink = std::function<void(const std::string&)>;

    Logger(std::string name, Severity minimum);

    const std::string& GetName() const { return m_name; }
    Severity GetMinimumSeverity() const { return m_minimum; }
    bool Passes(Severity severity) const { return severity >= m_minimum; }

    // Sends every later message to `sink` instead of standard output; an empty
    // function restores standard output. The library itself never sets one.
    // Calls of the sink never overlap. A message logged from inside the sink, on
    // the sink's own thread, goes to standard output instead of back into the sink.
    // A sink must not call into a computation handle: handles log while holding
    // their own lock, so such a call can deadlock against another thread.
    void SetSink(Sink sink);

private:
    friend class LogMessage;

    void Msg(Severity severity, const std::string& text);

    std::string m_name;
    Severity m_minimum;
    // Shared, so a sink that replaces itself stays alive until its call returns.
    std::shared_ptr<const Sink> m_sink;
    // Held while one message is written, so messages of different handles
    // sharing this logger never interleave; recursive, so a sink may log.
    std::recursive_mutex m_mutex;
    bool m_inSink = false;
};

class LogMessage : public std::ostringstream {
public:
    LogMessage(Logger::Severity severity, std::shared_ptr<Logger> logger);
    LogMessage(const LogMessage&) = delete;
    LogMessage& operator=(const LogMessage&) = delete;
    virtual ~LogMessage();

    // False when the logger will drop the message; insertions then skip the
    // formatting altogether.
    bool Active() const { return m_active; }

private:
    Logger::Severity m_severity;
    std::shared_ptr<Logger> m_logger;
    bool m_active;
};

class DebugMessage : public LogMessage {
public:
    explicit DebugMessage(std::shared_ptr<Logger> logger) : LogMessage(Logger::Debug, std::move(logger)) {}
};

class InfoMessage : public LogMessage {
public:
    explicit InfoMessage(std::shared_ptr<Logger> logger) : LogMessage(Logger::Info, std::move(logger)) {}
};

class WarningMessage : public LogMessage {
public:
    explicit WarningMessage(std::shared_ptr<Logger> logger) : LogMessage(Logger::Warning, std::move(logger)) {}
};

class ErrorMessage : public LogMessage {
public:
    explicit ErrorMessage(std::shared_ptr<Logger> logger) : LogMessage(Logger::Error, std::move(logger)) {}
};

namespace detail {
template <typename Message, typename T>
Message&& Insert(Message&& message, const T& value)
{
    if (message.Active()) {
        static_cast<std::ostream&>(message) << value;
    }
    return std::move(message);
}
} // namespace detail

// One overload per message class: a concrete first parameter makes these more
// specialised than the standard library's generic rvalue-stream insertion.
template <typename T>
LogMessage&& operator<<(LogMessage&& message, const T& value) { return detail::Insert(std::move(message), value); }
template <typename T>
DebugMessage&& operator<<(DebugMessage&& message, const T& value) { return detail::Insert(std::move(message), value); }
template <typename T>
InfoMessage&& operator<<(InfoMessage&& message, const T& value) { return detail::Insert(std::move(message), value); }
template <typename T>
WarningMessage&& operator<<(WarningMessage&& message, const T& value) { return detail::Insert(std::move(message), value); }
template <typename T>
ErrorMessage&& operator<<(ErrorMessage&& message, const T& value) { return detail::Insert(std::move(message), value); }

// Stream manipulators such as std::endl.
template <typename Message,
          typename = std::enable_if_t<std::is_base_of_v<LogMessage, Message> && !std::is_lvalue_reference_v<Message>>>
Message&& operator<<(Message&& message, std::ostream& (*manipulator)(std::ostream&))
{
    if (message.Active()) {
        manipulator(message);
    }
    return std::move(message);
}

} // namespace Tolva::Computation
