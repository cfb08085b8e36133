#include <winsock2.h>

#include "platform/transport/WakeSocket.h"

#include "platform/transport/TcpSocket.h"

namespace transport {

bool WakeSocket::Open()
{
    Close();
    if (!EnsureWinsock())
        return false;
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof a;
    u_long nonBlocking = 1;
    if (bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
        connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
        ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
        closesocket(s);
        return false;
    }
    handle_ = static_cast<std::uintptr_t>(s);
    return true;
}

void WakeSocket::Close() noexcept
{
    if (handle_ != kInvalid)
        closesocket(static_cast<SOCKET>(handle_));
    handle_ = kInvalid;
}

bool WakeSocket::Signal()
{
    const char byte = 1;
    return Valid() && send(static_cast<SOCKET>(handle_), &byte, 1, 0) == 1;
}

void WakeSocket::Drain()
{
    char drain[64];
    while (Valid() && recv(static_cast<SOCKET>(handle_), drain, sizeof drain, 0) > 0) {
    }
}

}  // namespace transport
