#include <winsock2.h>

#include "platform/qvvxtcor/ScopedSocketHandle.h"

namespace qvvxtcor {

bool SocketHandleTraits::Close(Handle handle) noexcept { return closesocket(static_cast<SOCKET>(handle)) == 0; }

}  // namespace qvvxtcor
