#include <winsock2.h>

#include "platform/transport/PendingConnectError.h"

namespace transport {

int PendingConnectError(std::uintptr_t socket, bool writable)
{
    int soError = 0;
    int len = sizeof soError;
    if (getsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &len) != 0)
        soError = WSAGetLastError();
    if (soError == 0 && !writable)
        soError = WSAECONNREFUSED;
    return soError;
}

}  // namespace transport
