/*
 * Tests Logger together with DebugMessage, InfoMessage, WarningMessage and ErrorMessage: a message
 * collects stream insertions and, when it ends, passes its text on if its severity reaches the
 * logger's threshold. Without a sink the text goes to standard output preceded by a newline; with
 * one, the sink gets the bare text and standard output nothing. Further tests show that dropped
 * messages are never formatted, that a throwing sink loses only its own message, that sink calls
 * from several threads never overlap, and that a sink may log or replace itself.
 */
#include "Computation/Logger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace Tolva::Computation;

namespace {

// Error threshold, so of the four message kinds only ErrorMessage passes.
std::shared_ptr<Logger> ErrorLogger() { return std::make_shared<Logger>("Tolva", Logger::Error); }

// Counts how often it is formatted, to show that dropped messages cost no formatting.
struct Expensive {
    // Points at the caller's counter, which operator<< raises each time the value is formatted.
    int* formatted;
};
std::ostream& operator<<(std::ostream& out, const Expensive& value)
{
    ++*value.formatted;
    return out << "expensive";
}

TEST(Logger, BelowTheThresholdNothingIsWritten)
{
    auto logger = ErrorLogger();
    testing::internal::CaptureStdout();
    DebugMessage(logger) << "d";
    InfoMessage(logger) << "i";
    WarningMessage(logger) << "w";
    ErrorMessage(logger) << "e";
    // Only the error line appears, and the newline comes before it, not after.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\ne");
}

TEST(Logger, TheLineEndComesBeforeEachMessage)
{
    auto logger = ErrorLogger();
    testing::internal::CaptureStdout();
    ErrorMessage(logger) << "a";
    ErrorMessage(logger) << "b";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\na\nb");
}

TEST(Logger, InsertionsFormatLikeAStreamAndANamedMessageEndsWithItsScope)
{
    auto logger = std::make_shared<Logger>("Tolva", Logger::Debug);
    std::vector<std::string> texts;
    logger->SetSink([&](const std::string& text) { texts.push_back(text); });
    // std::endl's newline stays part of the text; this temporary message is passed on at the end
    // of its statement, before the named block starts.
    ErrorMessage(logger) << "x=" << 12 << ' ' << 2.5f << ' ' << std::string("s") << ' ' << 0.1 << std::endl;
    {
        InfoMessage named(logger);
        named << "named " << 3;
        // The named message is still open here, so only the first text has arrived.
        EXPECT_EQ(texts.size(), 1u);
    }
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "x=12 2.5 s 0.1\n");
    EXPECT_EQ(texts[1], "named 3");
}

TEST(Logger, ASinkReceivesTheBareTextAndNothingGoesToStandardOutput)
{
    auto logger = ErrorLogger();
    std::vector<std::string> texts;
    logger->SetSink([&](const std::string& text) { texts.push_back(text); });
    testing::internal::CaptureStdout();
    ErrorMessage(logger) << "only " << "text";
    DebugMessage(logger) << "dropped";
    // With a sink set, standard output gets nothing, not even the newline prefix.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(texts, std::vector<std::string>{"only text"});
}

TEST(Logger, AFailingSinkLosesOnlyThatMessage)
{
    auto logger = ErrorLogger();
    int calls = 0;
    logger->SetSink([&](const std::string& text) {
        ++calls;
        if (text == "bad") {
            throw std::runtime_error("sink failed");
        }
    });
    // The throwing sink costs only "bad"; the next message still reaches it, making two calls.
    EXPECT_NO_THROW(ErrorMessage(logger) << "bad");
    EXPECT_NO_THROW(ErrorMessage(logger) << "good");
    EXPECT_EQ(calls, 2);
}

TEST(Logger, DroppedMessagesAreNotFormatted)
{
    auto logger = ErrorLogger();
    int formatted = 0;
    // Debug and Info are below Error, so operator<< for Expensive must not run.
    DebugMessage(logger) << Expensive{&formatted};
    InfoMessage(logger) << Expensive{&formatted};
    EXPECT_EQ(formatted, 0);
    // A no-op sink keeps the passed message off standard output while it is formatted once.
    logger->SetSink([](const std::string&) {});
    ErrorMessage(logger) << Expensive{&formatted};
    EXPECT_EQ(formatted, 1);
}

TEST(Logger, MessagesFromSeveralThreadsNeverOverlap)
{
    auto logger = ErrorLogger();
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::atomic<int> written{0};
    logger->SetSink([&](const std::string&) {
        // fetch_add returns the previous count, so a nonzero value means another thread is inside
        // the sink at the same time; the yield widens that window.
        if (inside.fetch_add(1) != 0) {
            overlapped = true;
        }
        std::this_thread::yield();
        ++written;
        inside.fetch_sub(1);
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                ErrorMessage(logger) << "message " << i;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_FALSE(overlapped);
    // 4 threads of 500 messages each: all 2000 must reach the sink.
    EXPECT_EQ(written, 2000);
}

// A sink that logs hands its message on to standard output instead of locking up
// (or recursing into itself); messages logged outside it still reach it.
TEST(Logger, ASinkThatLogsDoesNotHang)
{
    auto logger = ErrorLogger();
    std::vector<std::string> texts;
    logger->SetSink([&](const std::string& text) {
        texts.push_back(text);
        // This nested message goes to standard output with its newline prefix, so texts holds only
        // the two outer messages.
        ErrorMessage(logger) << "sink saw " << text;
    });
    testing::internal::CaptureStdout();
    ErrorMessage(logger) << "first";
    ErrorMessage(logger) << "second";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nsink saw first\nsink saw second");
    EXPECT_EQ(texts, (std::vector<std::string>{"first", "second"}));
}

TEST(Logger, ASinkMayReplaceItselfWhileRunning)
{
    auto logger = ErrorLogger();
    std::vector<std::string> texts;
    // owned lives in the closure, which must stay alive until it returns even though it installs
    // its own replacement.
    logger->SetSink([&, owned = std::string("kept alive")](const std::string& text) {
        logger->SetSink([&](const std::string& later) { texts.push_back("new: " + later); });
        // Reads its own capture after the replacement: it must still be there.
        texts.push_back(owned + ": " + text);
    });
    ErrorMessage(logger) << "a";
    ErrorMessage(logger) << "b";
    // The first message meets the old sink, which installs the new one; "b" goes to the new sink.
    EXPECT_EQ(texts, (std::vector<std::string>{"kept alive: a", "new: b"}));
}

TEST(Logger, KeepsItsNameAndThreshold)
{
    Logger logger("Tolva", Logger::Warning);
    EXPECT_EQ(logger.GetName(), "Tolva");
    EXPECT_EQ(logger.GetMinimumSeverity(), Logger::Warning);
    // Debug is 0 and Error is 3, with Info and Warning between, matching the order the threshold
    // tests expect.
    EXPECT_EQ(static_cast<int>(Logger::Debug), 0);
    EXPECT_EQ(static_cast<int>(Logger::Error), 3);
}

} // namespace
