// Time of one model-2 update per raw-accelerometer window of 37 packages: the
// neural clicker algorithm alone, with and without a button callback (with one,
// all four models decide on every window), and one raw-accelerometer payload
// through the computation manager with model 2 selected, which completes one
// window per payload.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "../../native/tests/PayloadBuilders.h"
#include "Computation/Algorithems/NeuralClickerAlgorithem.h"
#include "Computation/ComputationManager.h"
#include "Computation/PressureClicker.h"

using namespace Tolva::Computation;
using namespace Tolva::Computation::Testing;

namespace {

int g_reports = 0;

std::string Folder()
{
    const auto path = std::filesystem::temp_directory_path() / "tolva_bench_neural_clicker";
    std::filesystem::create_directories(path);
    return path.string() + "/";
}

std::shared_ptr<Logger> QuietLogger()
{
    auto logger = std::make_shared<Logger>("bench", Logger::Error);
    logger->SetSink([](const std::string&) {});
    return logger;
}

std::vector<ImuRawPackageData> AccRawWindow()
{
    std::vector<ImuRawPackageData> window;
    for (int p = 0; p < 37; ++p) {
        ImuRawPackageData package(PackageType::ImuAccRaw, 0.0f);
        for (std::size_t s = 0; s < ImuRawPackageData::NumSamples; ++s) {
            for (std::size_t axis = 0; axis < ImuRawPackageData::NumAxes; ++axis) {
                package.samples[s][axis] = 0.001f * static_cast<float>(p * 24 + static_cast<int>(s * 3 + axis));
            }
        }
        window.push_back(std::move(package));
    }
    return window;
}

void NeuralClickerUpdate(benchmark::State& state, bool listening)
{
    auto logger = QuietLogger();
    auto clicker = std::make_shared<PressureClicker>(logger);
    if (listening) {
        clicker->SetOnButtonChangedCallback([](uint8_t) { ++g_reports; });
    }
    NeuralClickerAlgorithem algorithm(Folder(), logger, clicker);
    algorithm.Init();
    std::vector<ImuRawPackageData> window = AccRawWindow();
    for (auto _ : state) {
        // The algorithm only reads its window, so one window serves every iteration.
        algorithm.Update(std::move(window));
        benchmark::DoNotOptimize(algorithm.GetTensorFlowOutputs().data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("windows");
}

void BM_NeuralClickerUpdateListening(benchmark::State& state)
{
    NeuralClickerUpdate(state, true);
}
BENCHMARK(BM_NeuralClickerUpdateListening);

void BM_NeuralClickerUpdateSilent(benchmark::State& state)
{
    NeuralClickerUpdate(state, false);
}
BENCHMARK(BM_NeuralClickerUpdateSilent);

void BM_ManagerModel2AccRawPayload(benchmark::State& state)
{
    auto logger = QuietLogger();
    ComputationManager manager(0, Folder(), Folder(), logger, std::make_shared<Configuration>(logger));
    // Model 0's clicker hears the neural clicker's presses; model 2's callback keeps the pipeline running.
    manager.SetOnAirMouseButtonChangedCallback([](unsigned char) { ++g_reports; });
    manager.SetModel(ModelType::PressureEvaluation);
    manager.SetOnAirMouseButtonChangedCallback([](unsigned char) { ++g_reports; });
    std::vector<Bytes> payloads;
    for (int i = 0; i < 64; ++i) {
        payloads.push_back(AccRawPayload(ImuPattern(i), static_cast<std::uint32_t>(i)));
    }
    for (int i = 0; i < 37; ++i) {
        manager.HandleData(payloads[static_cast<std::size_t>(i)]);
    }
    std::size_t next = 0;
    for (auto _ : state) {
        manager.HandleData(payloads[next]);
        next = (next + 1) % payloads.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("payloads, one window each");
}
BENCHMARK(BM_ManagerModel2AccRawPayload);

} // namespace
