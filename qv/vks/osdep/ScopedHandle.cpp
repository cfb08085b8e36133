/*
 * Closing puts back the empty marker whatever CloseHandle answers, so a later Close or the
 * destructor does not close the same value twice.
 */
#include "qv/vks/osdep/ScopedHandle.h"

#include <windows.h>

namespace qv {
namespace vks {
namespace osdep {

void ScopedHandle::Reset(void* handle) noexcept
{
    Close();
    handle_ = handle ? handle : Invalid();
}

bool ScopedHandle::Close() noexcept
{
    if (!IsValid())
        return true;
    const BOOL ok = CloseHandle(handle_);
    handle_ = Invalid();
    return ok != FALSE;
}

}  // namespace osdep
}  // namespace vks
}  // namespace qv
