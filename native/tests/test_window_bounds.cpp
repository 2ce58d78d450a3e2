// Memory stays bounded by the windows: however many packages arrive, and
// however many one payload carries, the heap a handle uses does not grow with
// them. Measured as the bytes the heap has handed out and not taken back.

#include "PayloadBuilders.h"
#include "TempFolder.h"
#include "compute_bridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TOLVA_SANITIZER_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TOLVA_SANITIZER_HEAP 1
#endif

#if defined(TOLVA_SANITIZER_HEAP)
// From the sanitizer runtime (declared by hand: its header does not ship with every compiler).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace Tolva::Computation::Testing;

namespace {

// Bytes in use on the heap; false where this platform cannot tell.
bool LiveHeapBytes(std::size_t& bytes)
{
#if defined(TOLVA_SANITIZER_HEAP)
    bytes = __sanitizer_get_current_allocated_bytes();
    return true;
#elif defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    const struct mallinfo2 info = mallinfo2();
    bytes = info.uordblks + info.hblkhd;
    return true;
#else
    (void)bytes;
    return false;
#endif
}

std::string TempFolder()
{
    return Tolva::Computation::Testing::TempFolder("tolva_window_bound_tests");
}

// One package of every stream; with `i` the packages differ from cycle to cycle.
Bytes EveryStream(int i)
{
    const auto t = static_cast<std::uint32_t>(i);
    return Concat({SncPayload16(Snc16Pattern(i), t, true), ImuNormPayload(NormPattern(i), t),
                   GyroPayload(ImuPattern(i), t), AccRawPayload(ImuPattern(i + 1), t),
                   QuaternionPayload(QuaternionPattern(i), t)});
}

// Growth the test allows for anything but the windows: far below what 3000
// records of any stream would take (a quaternion record alone is over 100 bytes).
constexpr std::size_t Slack = 64 * 1024;

class WindowBoundTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        std::size_t probe = 0;
        if (!LiveHeapBytes(probe)) {
            GTEST_SKIP() << "no heap statistics on this platform";
        }
        handle = create_computation(0, TempFolder().c_str(), TempFolder().c_str());
        ASSERT_NE(handle, nullptr);
        set_model_type(handle, GetParam());
    }
    void TearDown() override { delete_computation(handle); }

    // Windows at their full length, one payload per cycle.
    void FillWindows()
    {
        for (int i = 0; i < 300; ++i) {
            const Bytes payload = EveryStream(i);
            handle_data(handle, payload.data(), payload.size());
        }
    }

    ComputationHandle handle = nullptr;
};

TEST_P(WindowBoundTest, ManyPackagesLeaveEveryWindowAtItsLength)
{
    FillWindows();
    std::size_t before = 0;
    ASSERT_TRUE(LiveHeapBytes(before));
    for (int i = 300; i < 3300; ++i) {
        const Bytes payload = EveryStream(i);
        handle_data(handle, payload.data(), payload.size());
    }
    std::size_t after = 0;
    ASSERT_TRUE(LiveHeapBytes(after));
    EXPECT_LT(after, before + Slack) << "3000 more packages of each stream grew the heap by " << after - before
                                     << " bytes";
}

TEST_P(WindowBoundTest, OneLongPayloadNeverHoldsItsRecordsAtOnce)
{
    Bytes payload;
    for (int i = 0; i < 5000; ++i) {
        const Bytes cycle = EveryStream(i);
        payload.insert(payload.end(), cycle.begin(), cycle.end());
    }
    // The peak is sampled inside the call, from the raw callback of each package.
    static std::size_t peak;
    peak = 0;
    set_on_imu_quaternion_ready(handle, [](int, const float*, size_t, int, float, const float*) {
        std::size_t now = 0;
        LiveHeapBytes(now);
        peak = std::max(peak, now);
    });
    FillWindows();
    peak = 0;
    std::size_t before = 0;
    ASSERT_TRUE(LiveHeapBytes(before));
    handle_data(handle, payload.data(), payload.size());
    ASSERT_GT(peak, 0u) << "the callback ran";
    EXPECT_LT(peak, before + Slack) << "a payload of " << payload.size() << " bytes raised the heap by "
                                    << peak - before << " bytes during the call";
}

INSTANTIATE_TEST_SUITE_P(Models, WindowBoundTest, ::testing::Values(0, 2, 4));

} // namespace
