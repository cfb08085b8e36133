#include "qv/vks/osdep/DebugAssert.h"

#include <cstdio>
#include <cstdlib>

namespace qv {
namespace vks {
namespace osdep {

void DebugAssertFailed(const char* expression, const char* file, uint32_t line) noexcept
{
    std::fprintf(stderr, "debug assertion failed: %s, %s line %u\n", expression != nullptr ? expression : "???",
                 file != nullptr ? file : "???", static_cast<unsigned>(line));
    std::fflush(stderr);
#if defined(_MSC_VER)
    __debugbreak();
#else
    __builtin_trap();
#endif
    std::abort();
}

}  // namespace osdep
}  // namespace vks
}  // namespace qv
