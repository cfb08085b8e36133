// The release-build assertion: reports message with the asserting file and line through the
// channel the machine's configuration selects. Never throws.
#pragma once

#include <cstdint>

namespace qv {
namespace vks {
namespace osdep {

void ReleaseAssert(const char* message, const char* file, uint32_t line) noexcept;

}
}  // namespace vks
}  // namespace qv
