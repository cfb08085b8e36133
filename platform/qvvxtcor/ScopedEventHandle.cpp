/*
 * Closes, moves and signals one owned event handle, with null meaning that none is held.
 */
#include <windows.h>

#include "platform/qvvxtcor/ScopedEventHandle.h"

namespace qvvxtcor {

ScopedEventHandle& ScopedEventHandle::operator=(ScopedEventHandle&& other) noexcept
{
    // Without this test a self-move would close the handle and then lose it.
    if (this != &other) {
        Close();
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

void ScopedEventHandle::Close()
{
    if (handle_ != nullptr) {
        CloseHandle(handle_);
        handle_ = nullptr;
    }
}

void ScopedEventHandle::Set() const
{
    if (handle_ != nullptr)
        SetEvent(handle_);
}

}  // namespace qvvxtcor
