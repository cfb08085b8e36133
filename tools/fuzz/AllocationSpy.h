// Counts the COM task allocator's live blocks (BSTRs too, when OANOCACHE=1 keeps the BSTR cache
// off), so that the runner can check that an input leaves as many blocks as it found.
#pragma once

#include <cstdint>

namespace fuzz {

// Registers the spy for the process; false when COM refused it.
bool InstallAllocationSpy();
// Blocks allocated and not yet freed since the spy was installed.
std::int64_t LiveAllocations();

}  // namespace fuzz
