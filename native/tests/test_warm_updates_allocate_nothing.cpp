// Once warm, the scattering transform, the processed-sensors update and a whole
// pipeline update allocate nothing. Allocations are counted at the level of malloc,
// so Eigen's buffers (which bypass operator new) are counted with the rest.

#include "Computation/Algorithems/BasicAlgorithemWithoutQuaternion.h"
#include "Computation/HandInterfaceRecognition.h"
#include "ScatteringTransform/ScatteringTransform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC signals ASan or TSan through these predefined macros, while Clang answers through
// __has_feature below; either way the build counts through the sanitizer's hooks instead of
// replacing malloc.
#define TOLVA_COUNT_WITH_SANITIZER_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TOLVA_COUNT_WITH_SANITIZER_HOOKS 1
#endif
#endif

namespace {

// The gate is closed except inside CountAllocations, so allocations made by gtest, the fixture or
// the warm-up calls are not tallied.
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};

// Under the third platform branch nothing calls this, so the attribute keeps the unused function
// from warning.
[[maybe_unused]] void CountAllocation()
{
    // Relaxed atomics are enough: only the final tally is read, after the work returns. Any thread
    // that allocates while the gate is open adds to the same count.
    if (g_counting.load(std::memory_order_relaxed)) {
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    }
}

} // namespace

#if defined(TOLVA_COUNT_WITH_SANITIZER_HOOKS)

// The sanitizer owns malloc and reports every allocation to these hooks. Declared
// here because the compiler does not always ship the sanitizer's headers.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                        void (*free_hook)(const volatile void*));
// The size is ignored; only the number of allocations matters. Frees are not counted either,
// because the tests ask for zero allocations, not for balance.
extern "C" void TolvaCountMalloc(const volatile void*, std::size_t) { CountAllocation(); }
extern "C" void TolvaIgnoreFree(const volatile void*) {}
// A static initializer installs the hooks before main, so they are in place before any test runs.
// The returned int then decides whether counting is possible.
static const int g_hooksInstalled = __sanitizer_install_malloc_and_free_hooks(TolvaCountMalloc, TolvaIgnoreFree);
#define TOLVA_CAN_COUNT_ALLOCATIONS (g_hooksInstalled != 0)

#elif defined(__GLIBC__)

// This program's malloc family counts and hands over to glibc's own allocator.
extern "C" {
// These are glibc's own allocator entry points. Forwarding to them keeps the replacement functions
// below from calling themselves.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void __libc_free(void* pointer);

// Defining malloc in the program replaces it for the whole process. Allocations from linked
// libraries, from operator new and from Eigen's buffers therefore all pass through here.
void* malloc(std::size_t size)
{
    CountAllocation();
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size)
{
    CountAllocation();
    return __libc_calloc(count, size);
}

// Any realloc is counted, even one that could stay in place.
void* realloc(void* pointer, std::size_t size)
{
    CountAllocation();
    return __libc_realloc(pointer, size);
}

// free must be replaced along with malloc so that blocks return to the same glibc allocator. It
// does not touch the counter.
void free(void* pointer)
{
    __libc_free(pointer);
}
}
#define TOLVA_CAN_COUNT_ALLOCATIONS true

#else
// There is no way to see allocations here, so the fixture skips every test.
#define TOLVA_CAN_COUNT_ALLOCATIONS false
#endif

using namespace Tolva::Computation;

namespace {

// Resets the tally, opens the gate only for the duration of work and returns what it saw. A nested
// call would reset the outer count.
template <typename Work>
long CountAllocations(Work&& work)
{
    g_allocations = 0;
    g_counting = true;
    work();
    g_counting = false;
    return g_allocations.load();
}

// These are written through volatile pointers so the compiler cannot elide the new and delete pair
// in the probes below. If it did, the probes would count nothing.
std::vector<float>* volatile g_escape = nullptr;
Eigen::VectorXf* volatile g_escapeEigen = nullptr;

class WarmUpdates : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!(TOLVA_CAN_COUNT_ALLOCATIONS)) {
            GTEST_SKIP() << "no way to count allocations on this platform";
        }
        // The counter must see both kinds of allocation, or every zero below proves nothing.
        const long counted = CountAllocations([] { g_escape = new std::vector<float>(100); });
        delete g_escape;
        ASSERT_GE(counted, 1) << "the allocation counter misses operator new";
        // Expect at least two allocations: one through operator new for the VectorXf object, and
        // one for its 100-float coefficient buffer, which Eigen gets from malloc.
        const long countedEigen = CountAllocations([] { g_escapeEigen = new Eigen::VectorXf(100); });
        delete g_escapeEigen;
        ASSERT_GE(countedEigen, 2) << "the allocation counter misses Eigen's buffers";

        // The sink discards every line, so log output stays out of the test output.
        logger = std::make_shared<Logger>("test", Logger::Error);
        logger->SetSink([](const std::string&) {});
    }

    // Builds 16 packages of 3 channels with 18 samples each, which is 288 samples per channel. The
    // 7*c offset makes the channels differ, e.g. p=1, s=0, c=2 gives sin(3.2).
    static std::vector<SncPackageData> SncWindow()
    {
        std::vector<SncPackageData> window(16);
        for (size_t p = 0; p < window.size(); ++p) {
            for (size_t c = 0; c < 3; ++c) {
                for (size_t s = 0; s < 18; ++s) {
                    window[p].channels[c].push_back(std::sin(0.1f * static_cast<float>(p * 18 + s + 7 * c)));
                }
            }
        }
        return window;
    }

    static std::vector<ImuNormPackageData> NormWindow()
    {
        std::vector<ImuNormPackageData> window(8);
        for (ImuNormPackageData& package : window) {
            package.values.assign(8, 1.0f);
        }
        return window;
    }

    std::shared_ptr<Logger> logger;
};

TEST_F(WarmUpdates, ScatteringTransformRunAllocatesNothing)
{
    ScatteringTransform transform;
    std::vector<float> in(288, 0.5f);
    in[10] = 3.0f;
    std::vector<float> out(250);
    // This first Run is uncounted, so one-time setup on the first call is excluded. Only the
    // second call must not allocate.
    transform.Run(in, out);
    EXPECT_EQ(CountAllocations([&] { transform.Run(in, out); }), 0);
}

TEST_F(WarmUpdates, ProcessedSensorsUpdateAllocatesNothing)
{
    BasicAlgorithemWithoutQuaternion algorithm("", logger);
    algorithm.Init();
    std::vector<SncPackageData> snc = SncWindow();
    std::vector<ImuNormPackageData> norm = NormWindow();
    // Warm-up update, left out of the count.
    algorithm.Update(snc, norm);
    EXPECT_EQ(CountAllocations([&] { algorithm.Update(snc, norm); }), 0);
    // Confirms that the counted update still produced the model inputs.
    EXPECT_EQ(algorithm.GetTensorFlowInputs()[0].size(), 750u);
}

TEST_F(WarmUpdates, APipelineUpdateOfModelOneWithEveryConsumerAllocatesNothing)
{
    const auto folder = std::filesystem::temp_directory_path() / "tolva_warm_updates";
    std::filesystem::create_directories(folder);
    HandInterfaceRecognition pipeline(folder.string() + "/", folder.string() + "/", logger,
                                      std::make_shared<Configuration>(logger), std::make_shared<Calibration>(logger),
                                      std::make_shared<DataRecorder>(logger));
    pipeline.SetModel(ModelType::BasicWithoutQuaternion);
    int gestures = 0;
    float pressure = 0.0f;
    size_t outputs = 0;
    int buttons = 0;
    // Every consumer is attached before counting starts, so storing the callbacks cannot show up
    // in the tally and all of them run during the counted updates.
    pipeline.m_gesturesRecognition->SetOnGestureReadyCallBack([&](GestureType) { ++gestures; });
    pipeline.SetOnProportionalReadyCallBack([&](float value) { pressure = value; });
    pipeline.SetOnAirMouseButtonChangedCallback([&](uint8_t) { ++buttons; });
    pipeline.m_onTensorFlowDataReadyCallBack = [&](const std::vector<std::vector<float>>& o) { outputs = o.size(); };
    ASSERT_TRUE(pipeline.Enabled());

    std::vector<SncPackageData> snc = SncWindow();
    std::vector<ImuNormPackageData> norm = NormWindow();
    unsigned long frame = 1;
    // Three uncounted updates warm the pipeline. Frame numbers rise by one per update, and after
    // the first move the vectors passed are in their moved-from state.
    for (int i = 0; i < 3; ++i) {
        pipeline.Update(frame++, std::move(snc), std::move(norm));
    }
    EXPECT_EQ(CountAllocations([&] {
                  for (int i = 0; i < 10; ++i) {
                      pipeline.Update(frame++, std::move(snc), std::move(norm));
                  }
              }),
              0);
    // outputs holds the size of the last vector handed to the tensor callback, which shows that
    // the consumer ran during the counted updates.
    EXPECT_EQ(outputs, 9u);
}

} // namespace
