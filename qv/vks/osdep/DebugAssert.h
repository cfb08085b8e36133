// The debug-build assertion, for a caller's mistake that the code after it still copes with: in
// a build without NDEBUG a false condition writes the expression and its source position to
// stderr and stops the program with a trap; with NDEBUG (release builds) the condition is not
// evaluated. Each .cpp that asserts defines its source name first, as for QV_RAISE:
//   #define QV_SOURCE "qv\\vks\\Status"
//   QV_DEBUG_ASSERT(static_cast<int32_t>(code) < 0);
#pragma once

#include <cstdint>

namespace qv {
namespace vks {
namespace osdep {

// Reports the failed assertion on stderr and traps; never returns.
[[noreturn]] void DebugAssertFailed(const char* expression, const char* file, uint32_t line) noexcept;

}  // namespace osdep
}  // namespace vks
}  // namespace qv

#if defined(NDEBUG)
#define QV_DEBUG_ASSERT(condition) static_cast<void>(sizeof(condition))
#else
#define QV_DEBUG_ASSERT(condition)                                                                                     \
    ((condition) ? static_cast<void>(0)                                                                                \
                 : ::qv::vks::osdep::DebugAssertFailed(#condition, QV_SOURCE, static_cast<uint32_t>(__LINE__)))
#endif
