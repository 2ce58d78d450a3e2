// Cost of the recognition pipeline: one scattering transform of a 288-sample channel,
// the processed-sensors algorithm's update, one whole pipeline update of model
// BasicWithoutQuaternion with full windows (three scattering transforms, the
// recogniser, proportional control and the model-output callback), and handle_data
// with one SNC notification while a gesture callback keeps the pipeline running
// (bench_handle_data has the same notification without any consumer).

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "Computation/Algorithems/BasicAlgorithemWithoutQuaternion.h"
#include "Computation/Calibration.h"
#include "Computation/Configuration.h"
#include "Computation/DataRecorder.h"
#include "Computation/HandInterfaceRecognition.h"
#include "ScatteringTransform/ScatteringTransform.h"
#include "../../native/tests/PayloadBuilders.h"
#include "compute_bridge.h"

using namespace Tolva::Computation;
using namespace Tolva::Computation::Testing;

namespace {

std::string Folder()
{
    // One fixed temporary subdirectory, created if absent and returned with a trailing '/'.
    const auto path = std::filesystem::temp_directory_path() / "tolva_bench_pipeline";
    std::filesystem::create_directories(path);
    return path.string() + "/";
}

std::shared_ptr<Logger> SilentLogger()
{
    // Error level with a sink that drops every line, so the algorithms print nothing while timed.
    auto logger = std::make_shared<Logger>("bench", Logger::Error);
    logger->SetSink([](const std::string&) {});
    return logger;
}

// 16 SNC packages of 18 samples per channel and 8 accelerometer-norm packages.
std::vector<SncPackageData> SncWindow()
{
    // 16 packages of 18 samples give 288 samples per channel, the same length
    // BM_ScatteringTransformRun feeds the transform.
    std::vector<SncPackageData> window(16);
    for (size_t p = 0; p < window.size(); ++p) {
        for (size_t c = 0; c < SncPackageData::NumChannels; ++c) {
            for (size_t s = 0; s < 18; ++s) {
                // t runs on across packages, so the sine is continuous. For example, package 1,
                // sample 0 has t = 18, and channel c oscillates at 0.2·(c+1) radians per sample
                // with amplitude 100.
                const double t = static_cast<double>(p * 18 + s);
                window[p].channels[c].push_back(static_cast<float>(std::sin(0.2 * t * (c + 1)) * 100.0));
            }
        }
    }
    return window;
}

std::vector<ImuNormPackageData> NormWindow()
{
    std::vector<ImuNormPackageData> window(8);
    for (size_t p = 0; p < window.size(); ++p) {
        // Each of the 8 packages holds 8 equal values, 1 + 0.01·p. Package 3 holds 1.03.
        window[p].values.assign(8, 1.0f + 0.01f * static_cast<float>(p));
    }
    return window;
}

void BM_ScatteringTransformRun(benchmark::State& state)
{
    ScatteringTransform transform;
    std::vector<float> in(288);
    for (size_t t = 0; t < in.size(); ++t) {
        in[t] = static_cast<float>(std::sin(0.37 * static_cast<double>(t)));
    }
    // The output buffer is allocated once, so the loop times only the transform.
    std::vector<float> out(250);
    for (auto _ : state) {
        transform.Run(in, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ProcessedSensorsUpdate(benchmark::State& state)
{
    BasicAlgorithemWithoutQuaternion algorithm(Folder(), SilentLogger());
    algorithm.Init();
    std::vector<SncPackageData> snc = SncWindow();
    std::vector<ImuNormPackageData> norm = NormWindow();
    // The same two windows are passed on every iteration.
    for (auto _ : state) {
        algorithm.Update(snc, norm);
        benchmark::DoNotOptimize(algorithm.GetTensorFlowInputs().data());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PipelineUpdateModel1(benchmark::State& state)
{
    auto logger = SilentLogger();
    auto recorder = std::make_shared<DataRecorder>(logger);
    // The pipeline gets its own configuration and calibration, and a recorder built on the silent
    // logger.
    HandInterfaceRecognition pipeline(Folder(), Folder(), logger, std::make_shared<Configuration>(logger),
                                      std::make_shared<Calibration>(logger), recorder);
    pipeline.SetModel(ModelType::BasicWithoutQuaternion);
    int gestures = 0;
    pipeline.m_gesturesRecognition->SetOnGestureReadyCallBack([&](GestureType) { ++gestures; });
    pipeline.SetOnProportionalReadyCallBack([](float) {});
    size_t outputs = 0;
    // Counts the output vectors delivered per update. This and the gesture count go to
    // DoNotOptimize after the loop, so the callbacks' work is kept.
    pipeline.m_onTensorFlowDataReadyCallBack = [&](const std::vector<std::vector<float>>& o) { outputs += o.size(); };
    std::vector<SncPackageData> snc = SncWindow();
    std::vector<ImuNormPackageData> norm = NormWindow();
    // The frame number grows by one per update.
    unsigned long frame = 0;
    for (auto _ : state) {
        pipeline.Update(++frame, std::move(snc), std::move(norm));
    }
    benchmark::DoNotOptimize(outputs);
    benchmark::DoNotOptimize(gestures);
    state.SetItemsProcessed(state.iterations());
}

int g_gestures = 0;

// A C-linkage callback that only counts gestures, as the C interface requires.
extern "C" void CountGesture(int) { ++g_gestures; }

// Built before the benchmarks start, so the library's start-up lines come before
// the table. The gesture callback is set first: setting it empties the windows.
struct GestureHandle {
    GestureHandle()
    {
        const std::string folder = Folder();
        handle = create_computation(0, folder.c_str(), folder.c_str());
        // Set before any data is fed.
        set_on_gesture_ready(handle, CountGesture);
        // 8 norm payloads and 16 SNC payloads, the same counts as NormWindow and SncWindow, so the
        // windows are full before timing starts.
        for (int i = 0; i < 8; ++i) {
            const Bytes norm = ImuNormPayload(NormPattern(i), static_cast<std::uint32_t>(i));
            handle_data(handle, norm.data(), norm.size());
        }
        for (int i = 0; i < 16; ++i) {
            const Bytes snc = SncPayload16(Snc16Pattern(i), static_cast<std::uint32_t>(i), false);
            handle_data(handle, snc.data(), snc.size());
        }
        std::cout << std::endl;
    }
    ~GestureHandle() { delete_computation(handle); }
    ComputationHandle handle;
};

// A namespace-scope object, so it is constructed during static initialisation, before the
// benchmarks run.
const GestureHandle gestureHandle;

void BM_Snc112_GestureCallback(benchmark::State& state)
{
    // The payload is built once. Every iteration sends the same bytes with the same sequence
    // number.
    const Bytes payload = SncPayload16(Snc16Pattern(), 123456, false);
    for (auto _ : state) {
        handle_data(gestureHandle.handle, payload.data(), payload.size());
    }
    benchmark::DoNotOptimize(g_gestures);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(payload.size()));
}

// All four pipeline figures are reported in microseconds.
BENCHMARK(BM_ScatteringTransformRun)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProcessedSensorsUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PipelineUpdateModel1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Snc112_GestureCallback)->Unit(benchmark::kMicrosecond);

} // namespace
