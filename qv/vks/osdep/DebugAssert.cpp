/*
 * Ends the process on a failed debug assertion, after writing it to standard error and handing it
 * to ReleaseAssert.
 */
#include "qv/vks/osdep/DebugAssert.h"

#include <cstdio>
#include <cstdlib>

#include "qv/vks/osdep/ReleaseAssert.h"

namespace qv {
namespace vks {
namespace osdep {

void DebugAssertFailed(const char* message, const char* file, std::uint32_t line) noexcept
{
    std::fprintf(stderr, "debug assertion failed: %s (%s, line %u)\n", message, file, static_cast<unsigned>(line));
    std::fflush(stderr);
    ReleaseAssert(message, file, line);
    // ReleaseAssert may return, so this keeps the [[noreturn]] promise.
    std::abort();
}

}  // namespace osdep
}  // namespace vks
}  // namespace qv
