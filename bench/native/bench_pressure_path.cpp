// The pressure path of one processed window: proportional control (Kalman step,
// scale and bias, clamp) feeding the clicker of the selected model and the
// pressure callback. Time per window, with each kind of clicker.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Computation/Calibration.h"
#include "Computation/GesturePressureClicker.h"
#include "Computation/PressureClicker.h"
#include "Computation/ProportionalControl.h"

using namespace Tolva::Computation;

namespace {

std::shared_ptr<Logger> QuietLogger()
{
    auto logger = std::make_shared<Logger>("bench", Logger::Error);
    logger->SetSink([](const std::string&) {});
    return logger;
}

// A model stage whose proportional output sweeps slowly up and down, so the
// clickers press and release now and then.
class SweepingAlgorithm : public Algorithm {
public:
    explicit SweepingAlgorithm(std::shared_ptr<Logger> logger) : Algorithm(std::move(logger)) {}

    void Init() override {}
    std::string GetModelVersion() const override { return "SweepingAlgorithm"; }
    float GetTensorFlowProportionalOutput(bool) const override
    {
        m_phase += 0.05f;
        return 0.5f + 0.5f * std::sin(m_phase);
    }
    bool IsDataNeeded(DataType) const override { return false; }
    unsigned GetNumOfSncPackagesInWindow() const override { return 0; }
    const std::vector<std::vector<float>>& GetTensorFlowInputs() const override { return m_buffers; }
    const std::vector<std::vector<float>>& GetTensorFlowOutputs() const override { return m_buffers; }

private:
    mutable float m_phase = 0.0f;
    std::vector<std::vector<float>> m_buffers;
};

void RunWindows(benchmark::State& state, std::shared_ptr<Clicker> clicker, std::shared_ptr<Logger> logger,
                std::shared_ptr<Configuration> configuration)
{
    int buttonChanges = 0;
    clicker->SetOnButtonChangedCallback([&](uint8_t) { ++buttonChanges; });
    ProportionalControl control(logger, std::make_shared<Calibration>(logger), configuration, clicker);
    float last = 0.0f;
    control.m_onProportionalReady = [&](float value) { last = value; };
    auto algorithm = std::make_shared<SweepingAlgorithm>(logger);
    int window = 0;
    for (auto _ : state) {
        // A tap now and then, which the gesture-pressure clicker needs to press.
        if (++window % 8 == 0) {
            clicker->UpdateGesture(GestureType::IndexTap);
        }
        control.Compute(algorithm);
        benchmark::DoNotOptimize(last);
    }
    state.counters["button changes"] = buttonChanges;
    state.SetItemsProcessed(state.iterations());
}

void BM_ProportionalControlWithPressureClicker(benchmark::State& state)
{
    auto logger = QuietLogger();
    RunWindows(state, std::make_shared<PressureClicker>(logger), logger, std::make_shared<Configuration>(logger));
}
BENCHMARK(BM_ProportionalControlWithPressureClicker);

void BM_ProportionalControlWithGesturePressureClicker(benchmark::State& state)
{
    auto logger = QuietLogger();
    auto configuration = std::make_shared<Configuration>(logger);
    RunWindows(state, std::make_shared<GesturePressureClicker>(logger, configuration), logger, configuration);
}
BENCHMARK(BM_ProportionalControlWithGesturePressureClicker);

// The clicker alone, with the accelerometer-norm package of each window as well
// (a window carries eight of them).
void BM_GesturePressureClickerWindow(benchmark::State& state)
{
    auto logger = QuietLogger();
    GesturePressureClicker clicker(logger, std::make_shared<Configuration>(logger));
    clicker.SetOnButtonChangedCallback([](uint8_t) {});
    ImuNormPackageData norm;
    norm.values.assign(8, 0.3f);
    float phase = 0.0f;
    for (auto _ : state) {
        for (int package = 0; package < 8; ++package) {
            clicker.UpdateNorm(norm);
        }
        phase += 0.05f;
        clicker.UpdatePressure(0.5f + 0.5f * std::sin(phase));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GesturePressureClickerWindow);

} // namespace
