#include "Logger.h"

#include <cstdio>
#include <exception>
#include <iostream>

namespace Tolva::Computation {

Logger::Logger(std::string name, Severity minimum) : m_name(std::move(name)), m_minimum(minimum) {}

void Logger::SetSink(Sink sink)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sink = std::move(sink);
}

void Logger::Msg(Severity severity, const std::string& text)
{
    if (!Passes(severity)) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_sink) {
        // A sink that throws loses this one message; logging never ends the program.
        try {
            m_sink(text);
        } catch (...) {
        }
        return;
    }
    // The line end comes before each message, not after it.
    std::cout << '\n' << std::flush << text;
}

LogMessage::LogMessage(Logger::Severity severity, std::shared_ptr<Logger> logger)
    : m_severity(severity), m_logger(std::move(logger)), m_active(m_logger && m_logger->Passes(severity))
{
}

LogMessage::~LogMessage()
{
    if (!m_active) {
        return;
    }
    try {
        m_logger->Msg(m_severity, str());
    } catch (...) {
        // Copying the text can fail under memory pressure; the message is lost,
        // the program goes on.
    }
}

} // namespace Tolva::Computation
