// One Windows Sockets handle, closed with the object. The handle is kept as an integer so that
// this header stays free of winsock2.h.
#pragma once

#include <cstdint>

#include "qv/vks/osdep/BasicScopedHandle.h"

namespace qvvxtcor {

struct SocketHandleTraits {
    using Handle = std::uintptr_t;  // SOCKET
    static Handle Invalid() noexcept { return ~static_cast<std::uintptr_t>(0); }
    static bool IsNone(Handle handle) noexcept { return handle == Invalid(); }
    static bool Close(Handle handle) noexcept;
};

using ScopedSocketHandle = qv::vks::osdep::BasicScopedHandle<SocketHandleTraits>;

}  // namespace qvvxtcor
