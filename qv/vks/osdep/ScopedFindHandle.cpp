#include "qv/vks/osdep/ScopedFindHandle.h"

#include <windows.h>

namespace qv {
namespace vks {
namespace osdep {

bool FindHandleTraits::Close(Handle handle) noexcept { return FindClose(handle) != FALSE; }

}  // namespace osdep
}  // namespace vks
}  // namespace qv
