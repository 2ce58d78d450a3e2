/*
 * Replaces global new and delete with malloc and free so that each allocation on a thread is
 * counted and one chosen allocation can throw. The Testing functions arm, disarm and read the
 * thread-local countdown that operator new checks.
 */
#include "AllocationProbe.h"

#include <cstdlib>
#include <new>

namespace {
// Allocations to let through before the failing one; negative when disarmed.
thread_local long t_countdown = -1;
thread_local bool t_thrown = false;
thread_local long t_count = 0;
} // namespace

namespace Tolva::Computation::Testing {

void FailAllocationAfter(long skip)
{
    t_thrown = false;
    t_countdown = skip;
}

bool DisarmAllocationFailure()
{
    t_countdown = -1;
    return t_thrown;
}

long AllocationCount()
{
    return t_count;
}

} // namespace Tolva::Computation::Testing

void* operator new(std::size_t size)
{
    ++t_count;
    // The post-decrement means that with skip 2, two allocations pass (2, then 1). The third sees
    // 0, throws, and leaves -1, so it fails only once.
    if (t_countdown >= 0 && t_countdown-- == 0) {
        t_thrown = true;
        throw std::bad_alloc();
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    return ::operator new(size);
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}
