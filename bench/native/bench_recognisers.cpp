// One gesture-recogniser update per window, as the pipeline calls it: a quiet
// window (the steady state; also what the empty production outputs give) and the
// mean over the windows of one whole gesture, which collect copies of the
// 750 scattering features and classify the best-centred window.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "../../native/tests/RecogniserTestParts.h"
#include "Computation/GestureRecognition/BasicGesturesRecognition.h"
#include "Computation/GestureRecognition/BasicLightGestureRecognition.h"

using namespace Tolva::Computation;
using namespace Tolva::Computation::Testing;

namespace {

struct Parts : RecogniserServices {
    std::vector<float> inputs = std::vector<float>(750, 0.25f);
    std::vector<SncPackageData> snc = std::vector<SncPackageData>(16);
};

template <typename Recogniser>
std::unique_ptr<Recogniser> Make(Parts& parts, ModelType model)
{
    auto recogniser = std::make_unique<Recogniser>(model, parts.logger, parts.calibration, parts.configuration,
                                                   parts.clicker);
    recogniser->Init();
    recogniser->SetOnGestureReadyCallBack([](GestureType gesture) { benchmark::DoNotOptimize(gesture); });
    return recogniser;
}

template <typename Recogniser>
void QuietWindow(benchmark::State& state, ModelType model)
{
    Parts parts;
    auto recogniser = Make<Recogniser>(parts, model);
    const auto outputs = std::vector<std::vector<float>>(9);
    for (auto _ : state) {
        recogniser->Compute(parts.snc, parts.inputs, outputs);
    }
    state.SetItemsProcessed(state.iterations());
}

// `windows` windows from the opening one to the first that can open the next gesture.
template <typename Recogniser>
void GestureWindows(benchmark::State& state, ModelType model, int windows)
{
    Parts parts;
    auto recogniser = Make<Recogniser>(parts, model);
    WindowOutputs confident = Confident(ToFloats(Centre(HandType::Left, GestureType::IndexTap)));
    confident.segmentation = std::vector<float>(50, 0.1f);
    const auto open = confident.Build();
    const auto quiet = WindowOutputs().Build();
    for (auto _ : state) {
        for (int window = 0; window < windows - 1; ++window) {
            recogniser->Compute(parts.snc, parts.inputs, open);
        }
        recogniser->Compute(parts.snc, parts.inputs, quiet);
        parts.clicker->gestures.clear();
    }
    state.SetItemsProcessed(state.iterations() * windows);
    state.counters["ns_per_window"] =
        benchmark::Counter(static_cast<double>(state.iterations() * windows),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_BasicQuietWindow(benchmark::State& state)
{
    QuietWindow<BasicGesturesRecognition>(state, ModelType::BasicWithoutQuaternion);
}

void BM_BasicGestureWindow(benchmark::State& state)
{
    GestureWindows<BasicGesturesRecognition>(state, ModelType::BasicWithoutQuaternion, 12);
}

void BM_LightQuietWindow(benchmark::State& state)
{
    QuietWindow<BasicLightGestureRecognition>(state, ModelType::AirMouse);
}

void BM_LightGestureWindow(benchmark::State& state)
{
    GestureWindows<BasicLightGestureRecognition>(state, ModelType::AirMouse, 5);
}

} // namespace

BENCHMARK(BM_BasicQuietWindow);
BENCHMARK(BM_BasicGestureWindow);
BENCHMARK(BM_LightQuietWindow);
BENCHMARK(BM_LightGestureWindow);
