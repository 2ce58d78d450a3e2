#include "CInterfaceRecorder.h"
#include "PayloadBuilders.h"
#include "compute_bridge.h"

#include "Computation/ComputationManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Tolva::Computation;
using namespace Tolva::Computation::Testing;

namespace {

std::string TempFolder()
{
    static const std::string folder = [] {
        const auto path = std::filesystem::temp_directory_path() / "tolva_reentry_tests";
        std::filesystem::create_directories(path);
        return path.string() + "/";
    }();
    return folder;
}

struct ReentryObservations {
    ComputationHandle handle = nullptr;
    int calls = 0;
    int modelSeenInside = -1;
    bool sncNeededInside = false;
    bool recordingEnabledInside = true;
    bool startedInside = true;
    std::string jsonInside = "unset";
    std::thread other;
};

ReentryObservations& Reentry()
{
    static ReentryObservations observations;
    return observations;
}

// Calls back into its own handle from inside a delivery, as a careless host would.
extern "C" void ReenteringSncCallback(int, const float*, size_t, int, float, const float*)
{
    ReentryObservations& seen = Reentry();
    ++seen.calls;
    const Bytes again = SncPayload16(Snc16Pattern(1), 77, false);
    handle_data(seen.handle, again.data(), again.size());
    set_model_type(seen.handle, 1);
    seen.modelSeenInside = get_model_type(seen.handle);
    seen.sncNeededInside = is_data_needed(seen.handle, 0);
    seen.recordingEnabledInside = is_recording_enabled(seen.handle);
    const int types[] = {3};
    seen.startedInside = start_recording(seen.handle, "{}", types, 1, 0);
    const char* json = get_json_recording(seen.handle);
    seen.jsonInside = json ? json : "NULL";
    set_on_snc_ready(seen.handle, nullptr);
}

extern "C" void CallbackStartingAnotherThread(int, const float*, size_t, int, float, const float*)
{
    ReentryObservations& seen = Reentry();
    ++seen.calls;
    seen.other = std::thread([handle = seen.handle] { set_model_type(handle, 2); });
}

class ReentryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Reentry() = ReentryObservations();
        Reentry().handle = create_computation(0, TempFolder().c_str(), TempFolder().c_str());
        ASSERT_NE(Reentry().handle, nullptr);
    }
    void TearDown() override { delete_computation(Reentry().handle); }
};

TEST_F(ReentryTest, CallsFromInsideACallbackAreRefusedAndDoNotDeadlock)
{
    ComputationHandle handle = Reentry().handle;
    set_on_snc_ready(handle, ReenteringSncCallback);
    Feed(handle, SncPayload16(Snc16Pattern(), 1, false));

    ReentryObservations& seen = Reentry();
    EXPECT_EQ(seen.calls, 1) << "the nested handle_data must not deliver a package";
    EXPECT_EQ(seen.modelSeenInside, 0) << "a refused get_model_type answers 0";
    EXPECT_TRUE(seen.sncNeededInside) << "the data-need query takes no lock and keeps working";
    EXPECT_FALSE(seen.recordingEnabledInside);
    EXPECT_FALSE(seen.startedInside);
    EXPECT_EQ(seen.jsonInside, "") << "a refused get_json_recording gives empty text";

    // Nothing the callback asked for happened, and the handle works normally after it.
    EXPECT_EQ(get_model_type(handle), 0);
    EXPECT_FALSE(is_data_needed(handle, 3));
    Feed(handle, SncPayload16(Snc16Pattern(), 2, false));
    EXPECT_EQ(seen.calls, 2) << "the callback is still registered";
    set_on_snc_ready(handle, nullptr);
    set_model_type(handle, 1);
    EXPECT_EQ(get_model_type(handle), 1);
}

TEST_F(ReentryTest, AnotherThreadWaitsForTheLockInsteadOfBeingRefused)
{
    ComputationHandle handle = Reentry().handle;
    set_on_snc_ready(handle, CallbackStartingAnotherThread);
    Feed(handle, SncPayload16(Snc16Pattern(), 1, false));
    ASSERT_EQ(Reentry().calls, 1);
    Reentry().other.join();
    EXPECT_EQ(get_model_type(handle), 2);
}

TEST(ManagerReentry, OperationsFromCallbacksAreRefusedWithTheirNeutralAnswers)
{
    auto logger = std::make_shared<Logger>("test", Logger::Error);
    std::vector<std::string> errors;
    logger->SetSink([&](const std::string& text) { errors.push_back(text); });
    ComputationManager manager(0, TempFolder(), TempFolder(), logger, std::make_shared<Configuration>(logger));
    errors.clear();

    int deliveries = 0;
    int modelInside = -1;
    std::int64_t sizeInside = -1;
    manager.SetImuGyroPackageReadyCallBack([&](ImuRawPackageData&) {
        ++deliveries;
        manager.HandleData(GyroPayload(ImuPattern(), 1));
        manager.SetModel(ModelType::PressureEvaluation);
        modelInside = manager.GetModel();
        sizeInside = manager.GetRecordingSize();
        manager.SetHand(HandType::Right);
        manager.SetImuGyroPackageReadyCallBack({});
    });
    manager.HandleData(GyroPayload(ImuPattern(), 2));

    EXPECT_EQ(deliveries, 1);
    EXPECT_EQ(modelInside, 0);
    EXPECT_EQ(sizeInside, 0);
    EXPECT_EQ(manager.GetModel(), 0);
    EXPECT_EQ(manager.GetHand(), HandType::Left);
    EXPECT_TRUE(manager.IsDataNeeded(DataType::ImuGyro)) << "the refused clear left the callback set";
    const std::vector<std::string> refused = {"HandleData", "SetModel", "GetModel", "GetRecordingSize", "SetHand",
                                              "SetImuGyroPackageReadyCallBack"};
    ASSERT_EQ(errors.size(), refused.size());
    for (size_t i = 0; i < refused.size(); ++i) {
        EXPECT_NE(errors[i].find("ComputationManager::" + refused[i] + " called from inside a callback"),
                  std::string::npos)
            << errors[i];
    }
}

} // namespace
