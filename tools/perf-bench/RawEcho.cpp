#include <winsock2.h>
#include <ws2tcpip.h>

#include "Floors.h"

namespace perfbench {

namespace {

constexpr int kSize = 64;

bool Exactly(SOCKET s, char* data, int size, bool send)
{
    while (size > 0) {
        const int n = send ? ::send(s, data, size, 0) : recv(s, data, size, 0);
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

void NoDelay(SOCKET s)
{
    BOOL on = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

}  // namespace

RawEcho::RawEcho()
{
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET l = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(l, 1);
    int len = sizeof a;
    getsockname(l, reinterpret_cast<sockaddr*>(&a), &len);
    listener_ = l;
    thread_ = CreateThread(nullptr, 0, &RawEcho::Serve, this, 0, nullptr);
    SOCKET c = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
    NoDelay(c);
    client_ = c;
}

RawEcho::~RawEcho()
{
    closesocket(static_cast<SOCKET>(client_));
    WaitForSingleObject(thread_, 5000);
    CloseHandle(thread_);
    closesocket(static_cast<SOCKET>(listener_));
}

DWORD WINAPI RawEcho::Serve(void* self)
{
    SOCKET s = accept(static_cast<SOCKET>(static_cast<RawEcho*>(self)->listener_), nullptr, nullptr);
    if (s == INVALID_SOCKET)
        return 1;
    NoDelay(s);
    char buffer[kSize];
    while (Exactly(s, buffer, kSize, false) && Exactly(s, buffer, kSize, true)) {
    }
    closesocket(s);
    return 0;
}

bool RawEcho::RoundTrip()
{
    char buffer[kSize] = {1};
    const SOCKET c = static_cast<SOCKET>(client_);
    return Exactly(c, buffer, kSize, true) && Exactly(c, buffer, kSize, false);
}

}  // namespace perfbench
