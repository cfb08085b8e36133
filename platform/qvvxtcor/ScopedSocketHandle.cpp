/*
 * Closes the held socket before taking another and marks it kInvalid, so a repeated Close does
 * nothing.
 */
#include <winsock2.h>

#include "platform/qvvxtcor/ScopedSocketHandle.h"

namespace qvvxtcor {

void ScopedSocketHandle::Reset(std::uintptr_t handle)
{
    Close();
    handle_ = handle;
}

void ScopedSocketHandle::Close()
{
    if (Valid()) {
        closesocket(static_cast<SOCKET>(handle_));
        handle_ = kInvalid;
    }
}

}  // namespace qvvxtcor
