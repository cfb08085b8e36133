#include <windows.h>

#include "platform/qvvxtcor/ScopedEventHandle.h"

namespace qvvxtcor {

bool EventHandleTraits::Close(Handle handle) noexcept { return CloseHandle(handle) != FALSE; }

void ScopedEventHandle::Set() const
{
    if (IsValid())
        SetEvent(Get());
}

}  // namespace qvvxtcor
