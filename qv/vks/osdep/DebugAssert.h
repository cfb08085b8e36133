// The debug-build assertion, for conditions the code relies on and a test run must not miss. In a
// build without NDEBUG a false condition is reported as a release assertion (message, source name
// and line) and on standard error, and ends the process. With NDEBUG (release builds) the
// condition is not evaluated. Each .cpp that asserts defines its source name first, as for
// QV_RAISE:
//   #define QV_SOURCE "qv\\vks\\Status"
//   QV_DEBUG_ASSERT(static_cast<int32_t>(code) < 0, "a failure code that is not negative");
#pragma once

#include <cstdint>

namespace qv {
namespace vks {
namespace osdep {

// Reports and ends the process; never returns.
[[noreturn]] void DebugAssertFailed(const char* message, const char* file, std::uint32_t line) noexcept;

}  // namespace osdep
}  // namespace vks
}  // namespace qv

// A macro only to capture the asserting source and line.
#if defined(NDEBUG)
#define QV_DEBUG_ASSERT(condition, message) static_cast<void>(sizeof(condition))
#else
#define QV_DEBUG_ASSERT(condition, message)                                                                            \
    ((condition) ? static_cast<void>(0)                                                                                \
                 : ::qv::vks::osdep::DebugAssertFailed((message), QV_SOURCE, static_cast<std::uint32_t>(__LINE__)))
#endif
