// The debug-build assertion, for conditions the code relies on and a test run must not miss. In a
// build without NDEBUG a false condition is reported as a release assertion (message, file and
// line) and on standard error, and ends the process. With NDEBUG the condition is not evaluated.
#pragma once

#include <cstdint>

namespace qv {
namespace vks {
namespace osdep {

// Reports and ends the process.
[[noreturn]] void DebugAssertFailed(const char* message, const char* file, std::uint32_t line) noexcept;

}  // namespace osdep
}  // namespace vks
}  // namespace qv

// A macro only to capture the asserting file and line.
#ifdef NDEBUG
#define QV_DEBUG_ASSERT(condition, message) static_cast<void>(0)
#else
#define QV_DEBUG_ASSERT(condition, message)                                                                            \
    ((condition) ? static_cast<void>(0)                                                                                \
                 : ::qv::vks::osdep::DebugAssertFailed((message), __FILE__, static_cast<std::uint32_t>(__LINE__)))
#endif
