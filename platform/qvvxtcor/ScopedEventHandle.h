// One Windows event handle, closed with the object (kept as void* so that this header stays free
// of windows.h). Null is no handle, as CreateEvent and DuplicateHandle give it for a failure.
#pragma once

#include "qv/vks/osdep/BasicScopedHandle.h"

namespace qvvxtcor {

struct EventHandleTraits {
    using Handle = void*;  // HANDLE
    static Handle Invalid() noexcept { return nullptr; }
    static bool IsNone(Handle handle) noexcept { return handle == nullptr; }
    static bool Close(Handle handle) noexcept;
};

class ScopedEventHandle : public qv::vks::osdep::BasicScopedHandle<EventHandleTraits> {
public:
    using BasicScopedHandle::BasicScopedHandle;

    // Sets the event; nothing when none is held.
    void Set() const;
};

}  // namespace qvvxtcor
