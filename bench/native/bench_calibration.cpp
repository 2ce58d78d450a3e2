// Gesture calibration: the recogniser's update per window while calibrating and
// while using a calibration, the nearest-neighbour vote and the grade over
// growing sets of stored embeddings, and writing and reading the document of a
// store holding one complete calibration.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../../native/tests/RecogniserTestParts.h"
#include "Computation/GestureRecognition/BasicGesturesRecognition.h"

using namespace Tolva::Computation;
using namespace Tolva::Computation::Testing;

namespace {

class OpenRecogniser : public BasicGesturesRecognition {
public:
    using BasicGesturesRecognition::BasicGesturesRecognition;
    using BasicGesturesRecognition::FindGestureUsingWeightedKNearestNeighbours;
};

// Stored walks these three gestures, so Stored(n) holds 3n embeddings; with 10 queries per
// gesture, BM_Vote's 30 items per iteration follow.
const GestureType kCalibrated[] = {GestureType::MiddleTap, GestureType::IndexTap, GestureType::Thumb};

// `perGesture` embeddings of each calibrated gesture, scattered around its own point.
BasicGesturesRecognition::GestureEmbeddings Stored(int perGesture)
{
    // A fixed seed makes every call with the same count return the same embeddings, so each run
    // and each benchmark argument sees identical data.
    std::mt19937 random(3);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    BasicGesturesRecognition::GestureEmbeddings stored;
    for (GestureType gesture : kCalibrated) {
        for (int i = 0; i < perGesture; ++i) {
            Eigen::VectorXf e(6);
            for (Eigen::Index v = 0; v < 6; ++v) {
                // Each of the 6 values is standard normal noise, plus 5 on the one dimension whose
                // index is the gesture's enum value less one. A gesture with value 2 is lifted at
                // index 1. A value of 0 or above 6 matches no index, so that gesture's cluster
                // stays at the origin.
                e[v] = noise(random) + (v == static_cast<Eigen::Index>(gesture) - 1 ? 5.0f : 0.0f);
            }
            stored[gesture].push_back(e);
        }
    }
    return stored;
}

struct Parts : RecogniserServices {
    // The logger from RecogniserServices is replaced with a collecting one before any recogniser
    // takes it.
    Parts() { logger = CollectingLogger(); }

    std::unique_ptr<OpenRecogniser> Make()
    {
        // The recogniser shares this object's calibration and clicker, so GestureWindows can trim
        // the calibration store and clear the clicker's gestures between iterations.
        auto recogniser = std::make_unique<OpenRecogniser>(ModelType::BasicWithoutQuaternion, logger, calibration,
                                                           configuration, clicker);
        recogniser->Init();
        // The gesture is passed to DoNotOptimize so the callback's work is not optimised away.
        recogniser->SetOnGestureReadyCallBack([](GestureType gesture) { benchmark::DoNotOptimize(gesture); });
        return recogniser;
    }

    std::vector<float> inputs = std::vector<float>(750, 0.5f);
    std::vector<SncPackageData> snc = std::vector<SncPackageData>(16);
};

// The 12 windows of one gesture, from the opening one to the first that can
// open the next, with an IndexTap embedding and an energy of 90.
void GestureWindows(benchmark::State& state, Parts& parts, OpenRecogniser& recogniser)
{
    WindowOutputs confident = Confident(ToFloats(Centre(HandType::Left, GestureType::Thumb)));
    confident.localization = {0.5f, 0.3f};
    // The large value sits at index 1, like Stored's cluster for a gesture whose enum value is 2.
    confident.embeddingLeft = {0.1f, 5.0f, 0.2f, 0.0f, -0.1f, 0.3f};
    confident.segmentation = std::vector<float>(50, 0.4f);
    const auto open = confident.Build();
    const auto quiet = WindowOutputs().Build();
    // Each iteration feeds 11 open windows and one quiet one. The 12 also scales the item count
    // and the time-per-window counter.
    constexpr int windows = 12;
    GestureCalibration& current = parts.calibration->GetCurrentGestureCalibration();
    for (auto _ : state) {
        for (int window = 0; window < windows - 1; ++window) {
            recogniser.Compute(parts.snc, parts.inputs, open);
        }
        recogniser.Compute(parts.snc, parts.inputs, quiet);
        // Clears the gestures the clicker recorded, so they do not pile up across iterations.
        parts.clicker->gestures.clear();
        // Keeps the store as it was, so every iteration does the same work.
        auto& calibrating = current.m_gestureEmbeddings[GestureType::IndexTap];
        // Only while a gesture is being calibrated is the newest IndexTap embedding dropped. When
        // no gesture is being calibrated, the stored set is left alone.
        if (parts.calibration->m_currentGesture != GestureType::None && !calibrating.empty()) {
            calibrating.pop_back();
        }
    }
    state.SetItemsProcessed(state.iterations() * windows);
    // kIsRate divides the window count by the elapsed time, and kInvert turns that into time per
    // window.
    state.counters["ns_per_window"] = benchmark::Counter(static_cast<double>(state.iterations() * windows),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CalibrationGestureWindow(benchmark::State& state)
{
    Parts parts;
    // Calibration mode for IndexTap, starting from 14 stored embeddings of each of the three
    // gestures, 42 in all.
    parts.calibration->CalibrateGesture(GestureType::IndexTap);
    parts.calibration->GetCurrentGestureCalibration().m_gestureEmbeddings = Stored(14);
    auto recogniser = parts.Make();
    GestureWindows(state, parts, *recogniser);
}

void BM_CalibratedGestureWindow(benchmark::State& state)
{
    Parts parts;
    GestureCalibration& current = parts.calibration->GetCurrentGestureCalibration();
    // range(0) gives 15 or 50 embeddings per gesture. The readiness check and the enabled flag are
    // set before the recogniser is built.
    current.m_gestureEmbeddings = Stored(static_cast<int>(state.range(0)));
    current.UpdateIsReady();
    current.m_isEnabled = true;
    auto recogniser = parts.Make();
    GestureWindows(state, parts, *recogniser);
}

void BM_Vote(benchmark::State& state)
{
    Parts parts;
    auto recogniser = parts.Make();
    // The stored set grows with the argument, while the queries stay at 10 per gesture.
    const auto stored = Stored(static_cast<int>(state.range(0)));
    const auto queries = Stored(10);
    for (auto _ : state) {
        for (const auto& [gesture, list] : queries) {
            for (const Eigen::VectorXf& query : list) {
                benchmark::DoNotOptimize(recogniser->FindGestureUsingWeightedKNearestNeighbours(query, stored));
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * 30);
}

void BM_Grade(benchmark::State& state)
{
    // The grade is computed over 3n embeddings, 45 or 150 for the two arguments.
    const auto stored = Stored(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(BasicGesturesRecognition::ComputeGestureCalibrationGrade(stored));
    }
}

Calibration CompleteStore()
{
    // A store with 15 embeddings per gesture and a grade, returned by value to each benchmark.
    Calibration store(CollectingLogger());
    GestureCalibration& current = store.GetCurrentGestureCalibration();
    current.m_gestureEmbeddings = Stored(15);
    current.m_grade = 0.61f;
    return store;
}

void BM_WriteDocument(benchmark::State& state)
{
    Calibration store = CompleteStore();
    for (auto _ : state) {
        // A fresh string each iteration, so the timing includes its growth from empty.
        std::string text;
        store.Serialize(text);
        benchmark::DoNotOptimize(text.data());
    }
}

void BM_ReadDocument(benchmark::State& state)
{
    Calibration store = CompleteStore();
    std::string text;
    // Serialised once outside the loop. Every iteration parses the same text back into the same
    // store.
    store.Serialize(text);
    state.counters["document_bytes"] = static_cast<double>(text.size());
    for (auto _ : state) {
        store.Parse(text);
        benchmark::DoNotOptimize(store.m_gestureCalibrations.size());
    }
}

} // namespace

BENCHMARK(BM_CalibrationGestureWindow);
BENCHMARK(BM_CalibratedGestureWindow)->Arg(15)->Arg(50);
// 200 per gesture is measured only for the vote, giving 600 stored embeddings.
BENCHMARK(BM_Vote)->Arg(15)->Arg(50)->Arg(200);
BENCHMARK(BM_Grade)->Arg(15)->Arg(50);
BENCHMARK(BM_WriteDocument);
BENCHMARK(BM_ReadDocument);
