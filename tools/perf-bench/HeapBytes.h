// Bytes in use in every heap of the process, walked under each heap's lock.
#pragma once

#include <cstdint>

namespace perfbench {

std::uint64_t HeapBytesInUse();

}  // namespace perfbench
