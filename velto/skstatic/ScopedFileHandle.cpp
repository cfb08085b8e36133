/*
 * Replaces or closes the owned handle, storing null as INVALID_HANDLE_VALUE so that one value
 * means empty.
 */
#include "velto/skstatic/ScopedFileHandle.h"

#include <windows.h>

namespace velto {
namespace skstatic {

void ScopedFileHandle::Reset(void* handle) noexcept
{
    Close();
    handle_ = handle ? handle : Invalid();
}

bool ScopedFileHandle::Close() noexcept
{
    if (!IsValid())
        return true;
    const BOOL ok = CloseHandle(handle_);
    // Emptied even when CloseHandle fails, so the destructor does not close it again.
    handle_ = Invalid();
    return ok != FALSE;
}

}  // namespace skstatic
}  // namespace velto
