#include "Computation/DataRecorder.h"
#include "Computation/Logger.h"
#include "Computation/WeightEstimation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace Tolva::Computation;

namespace {

std::string Folder()
{
    static const std::string folder = [] {
        const auto path = std::filesystem::temp_directory_path() / "tolva_weight_training_tests";
        std::filesystem::create_directories(path);
        return path.string() + "/";
    }();
    return folder;
}

// Training cuts six windows of 648 samples at random starts out of each weight's
// recording; the starts are only seen in the log.
class WeightTrainingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        logger->SetSink([this](const std::string& text) { log.push_back(text); });
    }

    // Recordings of `length` samples for every weight and channel.
    void Record(std::size_t length)
    {
        for (auto& channel : estimation.m_signals) {
            for (auto& recording : channel) {
                recording.assign(length, 0.5f);
            }
        }
    }

    // The start of every window drawn, in drawing order.
    std::vector<int> Starts() const
    {
        const std::string prefix = "Random For Weight[";
        std::vector<int> starts;
        for (const std::string& line : log) {
            if (line.rfind(prefix, 0) == 0) {
                starts.push_back(std::stoi(line.substr(line.find("] - ") + 4)));
            }
        }
        return starts;
    }

    std::shared_ptr<Logger> logger = std::make_shared<Logger>("test", Logger::Error);
    std::vector<std::string> log;
    WeightEstimation estimation{Folder(), Folder(), logger, std::make_shared<DataRecorder>(logger)};
};

TEST_F(WeightTrainingTest, RecordingsOfOneWindowEachStartEveryWindowAtZero)
{
    Record(648);
    EXPECT_EQ(estimation.Train(), 0.0f);
    EXPECT_EQ(Starts(), std::vector<int>(24, 0));
    // 4 weights x 6 windows x 648 samples.
    EXPECT_NE(std::find(log.begin(), log.end(), "SNC1 : 15552"), log.end());
}

TEST_F(WeightTrainingTest, LongerRecordingsGiveStartsWithinTheRecording)
{
    Record(700);
    EXPECT_EQ(estimation.Train(), 0.0f);
    const std::vector<int> starts = Starts();
    ASSERT_EQ(starts.size(), 24u);
    for (const int start : starts) {
        EXPECT_GE(start, 0);
        EXPECT_LE(start, 700 - 648);
    }
}

} // namespace
