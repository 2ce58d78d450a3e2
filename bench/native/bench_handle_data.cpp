// Throughput of handle_data through the C interface: one 112-byte SNC notification,
// and one notification mixing gyroscope, raw-accelerometer, quaternion and
// accelerometer-norm packages, each without callbacks and with the raw callbacks set.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "../../native/tests/PayloadBuilders.h"
#include "compute_bridge.h"

using namespace Tolva::Computation::Testing;

namespace {

float g_sink = 0.0f;

extern "C" void ConsumeRaw(int, const float* data, size_t count, int, float, const float*)
{
    g_sink += data[count - 1];
}

std::string Folder()
{
    const auto path = std::filesystem::temp_directory_path() / "tolva_bench_handle_data";
    std::filesystem::create_directories(path);
    return path.string() + "/";
}

// Built before the benchmarks start, so the library's start-up log lines come
// before the table instead of inside it.
struct Handles {
    Handles()
    {
        const std::string folder = Folder();
        plain = create_computation(0, folder.c_str(), folder.c_str());
        withCallbacks = create_computation(1, folder.c_str(), folder.c_str());
        set_on_snc_ready(withCallbacks, ConsumeRaw);
        set_on_imu_acc_ready(withCallbacks, ConsumeRaw);
        set_on_imu_gyro_ready(withCallbacks, ConsumeRaw);
        set_on_imu_quaternion_ready(withCallbacks, ConsumeRaw);
        std::cout << std::endl;
    }
    ~Handles()
    {
        delete_computation(plain);
        delete_computation(withCallbacks);
    }
    ComputationHandle plain;
    ComputationHandle withCallbacks;
};

const Handles handles;

void Run(benchmark::State& state, const Bytes& payload, int packagesPerPayload, bool rawCallbacks)
{
    // Every payload is whole, so the byte queue is empty again after each call.
    ComputationHandle handle = rawCallbacks ? handles.withCallbacks : handles.plain;
    for (auto _ : state) {
        handle_data(handle, payload.data(), payload.size());
    }
    benchmark::DoNotOptimize(g_sink);
    state.SetItemsProcessed(state.iterations() * packagesPerPayload);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(payload.size()));
    state.counters["ns_per_package"] = benchmark::Counter(
        static_cast<double>(state.iterations() * packagesPerPayload),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const Bytes& SncNotification()
{
    static const Bytes payload = SncPayload16(Snc16Pattern(), 123456, false);
    return payload;
}

// 164 bytes, four packages.
const Bytes& MixedImuNotification()
{
    static const Bytes payload = Concat({GyroPayload(ImuPattern(1), 1), AccRawPayload(ImuPattern(2), 2),
                                         QuaternionPayload(QuaternionPattern(), 3), ImuNormPayload(NormPattern(), 4)});
    return payload;
}

void BM_Snc112_NoCallbacks(benchmark::State& state) { Run(state, SncNotification(), 1, false); }
void BM_Snc112_RawCallbacks(benchmark::State& state) { Run(state, SncNotification(), 1, true); }
void BM_MixedImu_NoCallbacks(benchmark::State& state) { Run(state, MixedImuNotification(), 4, false); }
void BM_MixedImu_RawCallbacks(benchmark::State& state) { Run(state, MixedImuNotification(), 4, true); }

BENCHMARK(BM_Snc112_NoCallbacks);
BENCHMARK(BM_Snc112_RawCallbacks);
BENCHMARK(BM_MixedImu_NoCallbacks);
BENCHMARK(BM_MixedImu_RawCallbacks);

} // namespace
