// Recording a band's SNC stream (about 50 packages a second) and serialising
// it: time and size per recorded minute, at 1, 2 and 4 minutes to show that
// serialising grows linearly with the recording.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Computation/DataRecorder.h"

using namespace Tolva::Computation;

namespace {

// At 50 packages a second, one recorded minute is 60 × 50 = 3000 packages, each 20 ms after the
// previous one.
constexpr int kPackagesPerSecond = 50;
// Each package has three channels of 18 samples, so 54 samples in all.
constexpr int kSamplesPerChannel = 18;

std::shared_ptr<Logger> QuietLogger()
{
    auto logger = std::make_shared<Logger>("bench", Logger::Error);
    // The sink discards every message it receives, so no log output is produced during a timed
    // region.
    logger->SetSink([](const std::string&) {});
    return logger;
}

// One minute of 16-bit SNC packages: random samples, time stamps 20 ms apart
// with the button bit now and then.
const std::vector<SncPackageData>& Minute()
{
    // The vector is built once, on the first call, and every later call returns that same vector.
    // The fixed seed 42 makes every run record identical packages.
    static const std::vector<SncPackageData> packages = [] {
        std::mt19937 random(42);
        std::uniform_int_distribution<int> sample(-32768, 32767);
        std::vector<SncPackageData> out(60 * kPackagesPerSecond);
        std::uint32_t time = 123456;
        for (std::size_t p = 0; p < out.size(); ++p) {
            auto& record = out[p];
            time += 20;
            // The top bit is set for packages 100–199, 300–399 and so on. For example, p = 150
            // gives (150 / 100) % 2 = 1, so the bit is set; p = 250 gives 0, so it is clear.
            record.timestamp = time | ((p / 100) % 2 == 1 ? 0x80000000u : 0u);
            for (std::size_t channel = 0; channel < 3; ++channel) {
                for (int s = 0; s < kSamplesPerChannel; ++s) {
                    const int value = sample(random);
                    record.rawChannels[channel].push_back(static_cast<float>(value));
                    // The raw channel keeps the integer as a float, while the scaled channel maps
                    // it by value / 32768 × 1.2. So −32768 becomes −1.2, and 32767 becomes just
                    // under 1.2.
                    record.channels[channel].push_back(static_cast<float>(value) / 32768.0f * 1.2f);
                }
            }
        }
        return out;
    }();
    return packages;
}

std::vector<RecordingDataType> SncTypes()
{
    std::vector<RecordingDataType> types;
    // Nine types, built from the codes 0 through 8.
    for (int code = 0; code <= 8; ++code) {
        types.push_back(static_cast<RecordingDataType>(code));
    }
    return types;
}

void Record(DataRecorder& recorder, int minutes)
{
    // Every call starts a fresh recording, and the recorder is reused across iterations.
    recorder.StartRecording("{\"user\":\"bench\",\"hand\":\"left\"}", SncTypes(), 0);
    for (int minute = 0; minute < minutes; ++minute) {
        for (const auto& record : Minute()) {
            recorder.RecordSnc(record);
        }
    }
}

void BM_RecordSncStream(benchmark::State& state)
{
    const int minutes = static_cast<int>(state.range(0));
    // Building the shared minute here keeps the one-time generation cost out of the timed loop.
    Minute();
    DataRecorder recorder(QuietLogger());
    for (auto _ : state) {
        Record(recorder, minutes);
        // Stopping is excluded from the timing, so this benchmark measures only the RecordSnc
        // calls.
        state.PauseTiming();
        recorder.StopRecording();
        state.ResumeTiming();
    }
    // The counter is minutes × 3000 packages; for example, 4 minutes gives 12000.
    state.counters["packages"] = static_cast<double>(minutes * 60 * kPackagesPerSecond);
}

void BM_SerialiseSncRecording(benchmark::State& state)
{
    const int minutes = static_cast<int>(state.range(0));
    Minute();
    DataRecorder recorder(QuietLogger());
    std::size_t size = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Recording is excluded from the timing here, so only StopRecording falls inside the timed
        // region.
        Record(recorder, minutes);
        state.ResumeTiming();
        recorder.StopRecording();
        state.PauseTiming();
        // The fetch is not timed. The value kept is the size from the last iteration.
        size = recorder.GetJsonRecording().size();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    // The complexity fit is taken against the document's byte size rather than the number of
    // minutes.
    state.SetComplexityN(static_cast<std::int64_t>(size));
    state.counters["json_bytes"] = static_cast<double>(size);
    // The counter's value is size × 1e-9. Iteration-invariant multiplies it by the iteration
    // count, rate divides by the elapsed seconds, and invert flips the result. This gives seconds
    // × 1e9 / (size × iterations), which is nanoseconds per byte.
    state.counters["ns_per_byte"] = benchmark::Counter(static_cast<double>(size) * 1e-9,
                                                       benchmark::Counter::kIsIterationInvariantRate
                                                           | benchmark::Counter::kInvert);
}

// What a host pays per fetch once the document is built.
void BM_FetchSncRecording(benchmark::State& state)
{
    // The recording is built and stopped once, before the loop, so each iteration measures only
    // the fetch.
    DataRecorder recorder(QuietLogger());
    Record(recorder, 1);
    recorder.StopRecording();
    for (auto _ : state) {
        // DoNotOptimize keeps the compiler from dropping the call whose result is otherwise
        // unused.
        benchmark::DoNotOptimize(recorder.GetJsonRecording());
    }
}

} // namespace

BENCHMARK(BM_RecordSncStream)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);
// Complexity(oN) fits the three timings against the size set by SetComplexityN.
BENCHMARK(BM_SerialiseSncRecording)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_FetchSncRecording)->Unit(benchmark::kMillisecond);
