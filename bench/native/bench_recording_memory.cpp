// Heap of a long recording and what is left of it once a short recording has
// replaced it: one handle records every SNC signal of a long run without a time
// limit, stops and fetches its text, then records a short run, stops and fetches
// again. Each measurement runs in a fresh child process; heap in use is glibc's
// mallinfo2 (small blocks plus mapped blocks). Figures, in MB over the heap before
// the first start: the long recording's signals just before its stop, the peak
// (signals, the document and the fetched text), what is left after the short
// recording replaced it, and the length of the long recording's text.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../../native/tests/PayloadBuilders.h"
#include "InChildProcess.h"
#include "compute_bridge.h"

using namespace Tolva::Computation::Testing;

namespace {

struct Figures {
    double signalsMegabytes = -1.0;
    double peakMegabytes = -1.0;
    double afterMegabytes = -1.0;
    double textMegabytes = -1.0;
};

double HeapInUseMegabytes()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// Every SNC signal: time stamp, app time, button, the three channels scaled and raw.
const std::vector<int>& SncCodes()
{
    static const std::vector<int> codes = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    return codes;
}

// Feeds `packages` 16-bit SNC packages, a thousand per call.
void Feed(ComputationHandle handle, long packages)
{
    Bytes chunk;
    for (int i = 0; i < 1000; ++i) {
        const Bytes one = SncPayload16(Snc16Pattern(i), static_cast<std::uint32_t>(i), true);
        chunk.insert(chunk.end(), one.begin(), one.end());
    }
    const std::size_t perPackage = chunk.size() / 1000;
    for (long done = 0; done < packages; done += 1000) {
        const long count = std::min<long>(1000, packages - done);
        handle_data(handle, chunk.data(), static_cast<std::size_t>(count) * perPackage);
    }
}

// Records, stops and fetches the text; returns its length.
std::size_t Record(ComputationHandle handle, long packages, double& signals, double& peak, double before)
{
    start_recording(handle, "{}", SncCodes().data(), static_cast<int>(SncCodes().size()), 0);
    Feed(handle, packages);
    signals = HeapInUseMegabytes() - before;
    peak = std::max(peak, signals);
    stop_recording(handle);
    peak = std::max(peak, HeapInUseMegabytes() - before);
    const char* text = get_json_recording(handle);
    peak = std::max(peak, HeapInUseMegabytes() - before);
    return text == nullptr ? 0 : std::strlen(text);
}

Figures MeasureInChild(long longPackages, long shortPackages)
{
    const std::string folder = (std::filesystem::temp_directory_path() / "").string();
    ComputationHandle handle = create_computation(0, folder.c_str(), folder.c_str());
    Figures figures;
    const double before = HeapInUseMegabytes();
    double peak = 0.0;
    const std::size_t longText = Record(handle, longPackages, figures.signalsMegabytes, peak, before);
    double ignored = 0.0;
    Record(handle, shortPackages, ignored, ignored, before);
    figures.peakMegabytes = peak;
    figures.afterMegabytes = HeapInUseMegabytes() - before;
    figures.textMegabytes = static_cast<double>(longText) / (1024.0 * 1024.0);
    return figures;
}

void BM_RecordingMemory(benchmark::State& state)
{
    const long longPackages = state.range(0);
    const long shortPackages = state.range(1);
    Figures figures;
    for (auto _ : state) {
        if (!InChildProcess([&] { return MeasureInChild(longPackages, shortPackages); }, figures)) {
            figures = Figures{};
        }
    }
    if (figures.peakMegabytes < 0.0) {
        state.SkipWithError("the child process gave no figures");
        return;
    }
    state.counters["signals_MB"] = figures.signalsMegabytes;
    state.counters["peak_MB"] = figures.peakMegabytes;
    state.counters["after_short_MB"] = figures.afterMegabytes;
    state.counters["long_text_MB"] = figures.textMegabytes;
}

// Arguments: SNC packages of the long recording, then of the short one.
BENCHMARK(BM_RecordingMemory)
    ->ArgNames({"long", "short"})
    ->Args({150000, 1000})
    ->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
