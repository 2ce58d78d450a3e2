#pragma once

// Replaces the global operator new of the test program so that a test can make
// one chosen allocation fail and watch the code under test recover.

namespace Tolva::Computation::Testing {

// The allocation that follows the next `skip` ones on this thread throws
// std::bad_alloc, once.
void FailAllocationAfter(long skip);

// Disarms the failure; true when it was thrown.
bool DisarmAllocationFailure();

// Allocations made on this thread so far.
long AllocationCount();

} // namespace Tolva::Computation::Testing
