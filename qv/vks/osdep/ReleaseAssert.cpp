#include "qv/vks/osdep/ReleaseAssert.h"

namespace qv { namespace vks { namespace osdep {

// Silent: the default configuration reports nothing.
void ReleaseAssert(const char* /*message*/, const char* /*file*/, uint32_t /*line*/) noexcept {}

}}} // namespace qv::vks::osdep
