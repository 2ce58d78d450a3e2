#include "Logger.h"

#include <cstdio>
#include <exception>
#include <iostream>

namespace Tolva::Computation {

Logger::Logger(std::string name, Severity minimum) : m_name(std::move(name)), m_minimum(minimum) {}

void Logger::SetSink(Sink sink)
{
    std::shared_ptr<const Sink> replacement = sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_sink.swap(replacement);
}

void Logger::Msg(Severity severity, const std::string& text)
{
    if (!Passes(severity)) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Handing a message the sink logs back to the sink would recurse without end
    // for a sink that logs what it receives.
    if (m_sink && !m_inSink) {
        const std::shared_ptr<const Sink> sink = m_sink;
        m_inSink = true;
        // A sink that throws loses this one message; logging never ends the program.
        try {
            (*sink)(text);
        } catch (...) {
        }
        m_inSink = false;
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
