// One handle used from several threads at once: payloads on one thread while
// the others set and clear callbacks, ask what data is needed, record, fetch
// the recording and use the manager's class interface. Every operation holds
// the handle's mutex, so this runs clean under ThreadSanitizer (the build option
// TOLVA_TSAN), which is where it earns its keep; elsewhere it shows that nothing
// deadlocks or crashes and that every payload is delivered.

#include "PayloadBuilders.h"
#include "TempFolder.h"
#include "compute_bridge.h"

#include "Computation/ComputationManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace Tolva::Computation;
using namespace Tolva::Computation::Testing;

namespace {

std::string TempFolder()
{
    return Testing::TempFolder("tolva_concurrency_tests");
}

std::atomic<long> g_rawDeliveries{0};
std::atomic<long> g_valueDeliveries{0};
std::atomic<long> g_sncDeliveries{0};

extern "C" void CountRaw(int, const float*, size_t count, int, float, const float*)
{
    if (count > 0) {
        g_rawDeliveries.fetch_add(1, std::memory_order_relaxed);
    }
}

extern "C" void CountSnc(int, const float*, size_t, int, float, const float*)
{
    g_sncDeliveries.fetch_add(1, std::memory_order_relaxed);
}

extern "C" void CountPressure(float) { g_valueDeliveries.fetch_add(1, std::memory_order_relaxed); }
extern "C" void CountGesture(int) { g_valueDeliveries.fetch_add(1, std::memory_order_relaxed); }
extern "C" void CountButton(char) { g_valueDeliveries.fetch_add(1, std::memory_order_relaxed); }

constexpr int Rounds = 1000;

// Runs every body on its own thread, all released together, and joins them.
void RunTogether(const std::vector<std::function<void()>>& bodies)
{
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (const auto& body : bodies) {
        threads.emplace_back([&go, &body] {
            while (!go.load()) {
                std::this_thread::yield();
            }
            body();
        });
    }
    go = true;
    for (std::thread& thread : threads) {
        thread.join();
    }
}

TEST(Concurrency, OneHandleFromManyThreadsAtOnce)
{
    // A manager of its own behind the handle, so the recorder's many error lines
    // go to a silent logger rather than the library's standard output.
    auto logger = std::make_shared<Logger>("test", Logger::Error);
    logger->SetSink([](const std::string&) {});
    ComputationManager owned(0, TempFolder(), TempFolder(), logger, std::make_shared<Configuration>(logger));
    ComputationManager* manager = &owned;
    ComputationHandle handle = manager;
    // The SNC callback stays registered throughout: it counts the deliveries.
    set_on_snc_ready(handle, CountSnc);
    g_sncDeliveries = 0;

    // Whole packages per payload: clearing between payloads then loses nothing.
    const Bytes cycle = Concat({SncPayload16(Snc16Pattern(1), 1, true), ImuNormPayload(NormPattern(2), 2),
                                GyroPayload(ImuPattern(3), 3), AccRawPayload(ImuPattern(4), 4),
                                QuaternionPayload(QuaternionPattern(5), 5)});

    RunTogether({
        [&] {
            for (int i = 0; i < Rounds * 4; ++i) {
                handle_data(handle, cycle.data(), cycle.size());
            }
        },
        // Callbacks and flags set and cleared, models switched.
        [&] {
            for (int i = 0; i < Rounds; ++i) {
                const bool on = i % 2 == 0;
                set_on_imu_acc_ready(handle, on ? CountRaw : nullptr);
                set_on_imu_gyro_ready(handle, on ? CountRaw : nullptr);
                set_on_imu_quaternion_ready(handle, on ? CountRaw : nullptr);
                set_on_gesture_ready(handle, on ? CountGesture : nullptr);
                set_on_pressure_ready(handle, on ? CountPressure : nullptr);
                set_on_airmouse_button_changed(handle, on ? CountButton : nullptr);
                set_on_navigation_ready(handle, on);
                set_on_embedded_levitap_ready(handle, !on);
                set_model_type(handle, i % 5);
            }
        },
        // The data-need query, as a device asks it after every callback change.
        [&] {
            long needed = 0;
            for (int i = 0; i < Rounds * 4; ++i) {
                for (int type = 0; type <= 8; ++type) {
                    needed += is_data_needed(handle, type) ? 1 : 0;
                }
                needed += get_model_type(handle);
            }
            EXPECT_GE(needed, Rounds * 4) << "the SNC callback alone makes SNC needed every time";
        },
        // Recordings started, stopped and fetched.
        [&] {
            const int types[] = {0, 3, 4, 5, 20, 31};
            for (int i = 0; i < Rounds; ++i) {
                if (i % 50 == 25) {
                    disable_recording(handle);
                    enable_recording(handle);
                }
                start_recording(handle, "{\"round\": 1}", types, 6, 0);
                record_event(handle, 0, "tap");
                record_pressure(handle, 0.5f);
                EXPECT_NE(get_json_recording(handle), nullptr);
                stop_recording(handle);
                char* json = fill_json_buffer(handle);
                ASSERT_NE(json, nullptr);
                // "null" while a weight recording (whose metadata is no JSON) holds the recorder.
                const std::string text = json;
                EXPECT_TRUE(text == "null" || text.rfind("{", 0) == 0) << text;
                free_shared_buffer(json);
                EXPECT_TRUE(is_recording_enabled(handle) || i % 50 == 25);
            }
        },
        // The class interface, including the operations that once ran without the mutex.
        [&] {
            for (int i = 0; i < Rounds; ++i) {
                manager->Clear();
                manager->SetHand(i % 2 == 0 ? HandType::Left : HandType::Right);
                (void)manager->GetHand();
                (void)manager->GetModelVersion();
                manager->SetToCoolDown();
                manager->SetIsGestureCalibrationEnabled(i % 3 == 0);
                (void)manager->IsGestureCalibrationEnabled();
                (void)manager->IsGestureCalibrationReady();
                manager->SetIsPressureCalibrationEnabled(i % 2 == 0);
                (void)manager->IsPressureCalibrationEnabled();
                (void)manager->GetCalibrationProgress();
                manager->CalibrateGesture(GestureType::IndexTap);
                manager->DeleteLastGestureEmbedding();
                if (manager->StartWeightEstimationRecording(i % 4)) {
                    manager->StopWeightEstimationRecording();
                }
            }
        },
    });

    EXPECT_EQ(g_sncDeliveries.load(), Rounds * 4) << "every SNC package of every payload was delivered";
    // Still one consistent handle afterwards.
    set_model_type(handle, 2);
    EXPECT_EQ(get_model_type(handle), 2);
}

} // namespace
