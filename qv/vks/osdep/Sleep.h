#pragma once
#include <cstdint>

namespace qv {
namespace vks {
namespace osdep {

// Suspends the calling thread for at least the given time.
void Sleep(uint32_t milliseconds);

}  // namespace osdep
}  // namespace vks
}  // namespace qv
