// Peak memory of one handle_data call with a 10 MB payload, as a host replaying a
// recording in one call would make it. Each measurement runs in a fresh child
// process: its peak resident size is reset to the current size just before the
// call (Linux /proc/self/clear_refs), so the peak read after the call, less the
// size before it, is the call's own peak. Figures: the payload size, the extra
// peak, and their ratio.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "../../native/tests/PayloadBuilders.h"
#include "InChildProcess.h"
#include "compute_bridge.h"

using namespace Tolva::Computation::Testing;

namespace {

constexpr std::size_t PayloadBytes = 10u * 1024u * 1024u;

extern "C" void IgnoreRaw(int, const float*, size_t, int, float, const float*) {}

// A field of /proc/self/status in kilobytes ("VmRSS", "VmHWM"); -1 when missing.
long StatusKilobytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, field.size() + 1, field + ":") == 0) {
            return std::stol(line.substr(field.size() + 1));
        }
    }
    return -1;
}

// From here on the peak resident size counts from the current size.
bool ResetPeak()
{
    std::ofstream clearRefs("/proc/self/clear_refs");
    clearRefs << "5";
    clearRefs.flush();
    return static_cast<bool>(clearRefs);
}

// Whole typed SNC packages alone, or packages of every stream, repeated up to 10 MB.
Bytes ReplayPayload(bool sncOnly)
{
    const Bytes cycle =
        sncOnly ? SncPayload16(Snc16Pattern(1), 7, true)
                : Concat({SncPayload16(Snc16Pattern(1), 7, true), GyroPayload(ImuPattern(2), 7),
                          AccRawPayload(ImuPattern(3), 7), QuaternionPayload(QuaternionPattern(4), 7),
                          ImuNormPayload(NormPattern(5), 7), SncPayload16(Snc16Pattern(6), 8, true)});
    Bytes payload;
    payload.reserve(PayloadBytes);
    while (payload.size() + cycle.size() <= PayloadBytes) {
        payload.insert(payload.end(), cycle.begin(), cycle.end());
    }
    return payload;
}

// In the child: the extra peak in kilobytes that one call adds.
long MeasureInChild(bool sncOnly, bool rawCallbacks)
{
    const std::string folder = (std::filesystem::temp_directory_path() / "").string();
    const Bytes payload = ReplayPayload(sncOnly);
    ComputationHandle handle = create_computation(0, folder.c_str(), folder.c_str());
    if (rawCallbacks) {
        set_on_snc_ready(handle, IgnoreRaw);
        set_on_imu_acc_ready(handle, IgnoreRaw);
        set_on_imu_gyro_ready(handle, IgnoreRaw);
        set_on_imu_quaternion_ready(handle, IgnoreRaw);
    }
    if (!ResetPeak()) {
        return -1;
    }
    const long before = StatusKilobytes("VmRSS");
    handle_data(handle, payload.data(), payload.size());
    const long peak = StatusKilobytes("VmHWM");
    delete_computation(handle);
    return peak - before;
}

void BM_HandleDataPeakMemory10MB(benchmark::State& state)
{
    const bool sncOnly = state.range(0) != 0;
    const bool rawCallbacks = state.range(1) != 0;
    long extraKilobytes = -1;
    for (auto _ : state) {
        if (!InChildProcess([&] { return MeasureInChild(sncOnly, rawCallbacks); }, extraKilobytes)) {
            extraKilobytes = -1;
        }
    }
    if (extraKilobytes < 0) {
        state.SkipWithError("the peak resident size cannot be measured here");
        return;
    }
    const double payloadMegabytes = static_cast<double>(PayloadBytes) / (1024.0 * 1024.0);
    const double extraMegabytes = static_cast<double>(extraKilobytes) / 1024.0;
    state.counters["payload_MB"] = payloadMegabytes;
    state.counters["peak_extra_MB"] = extraMegabytes;
    state.counters["peak_per_payload"] = extraMegabytes / payloadMegabytes;
}

// Arguments: SNC packages only (1) or every stream (0); raw callbacks set (1) or not (0).
BENCHMARK(BM_HandleDataPeakMemory10MB)
    ->ArgNames({"snc_only", "callbacks"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
