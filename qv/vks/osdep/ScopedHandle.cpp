#include "qv/vks/osdep/ScopedHandle.h"

#include <windows.h>

namespace qv {
namespace vks {
namespace osdep {

bool KernelHandleTraits::Close(Handle handle) noexcept { return CloseHandle(handle) != FALSE; }

}  // namespace osdep
}  // namespace vks
}  // namespace qv
