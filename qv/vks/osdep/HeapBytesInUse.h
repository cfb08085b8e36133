// Bytes in use in every heap of the process, walked under each heap's lock: what is allocated and
// not freed, unlike the committed memory, which keeps a heap's high-water mark. For benchmarks and
// soaks that look for memory held after work ends.
#pragma once

#include <cstdint>

namespace qv {
namespace vks {
namespace osdep {

std::uint64_t HeapBytesInUse();

}  // namespace osdep
}  // namespace vks
}  // namespace qv
