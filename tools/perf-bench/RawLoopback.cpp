/*
 * Builds a one-client TCP connection within the process and moves exact byte counts over it. The
 * constructor connects the client while a thread accepts the other end and runs the given
 * function; the destructor closes the client first so that this function can return.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "RawLoopback.h"

#include <utility>

namespace perfbench {

namespace {

void NoDelay(SOCKET s)
{
    BOOL on = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

}  // namespace

bool RawExactly(std::uintptr_t socket, char* data, std::size_t size, bool send)
{
    const SOCKET s = static_cast<SOCKET>(socket);
    while (size > 0) {
        // The length is an int and a call may move fewer bytes, so 3 GiB takes at least three
        // passes.
        const int chunk = size > (1u << 30) ? (1 << 30) : static_cast<int>(size);
        const int n = send ? ::send(s, data, chunk, 0) : recv(s, data, chunk, 0);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

RawLoopback::RawLoopback(std::function<void(std::uintptr_t)> serve)
    : serve_(std::move(serve))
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
    // Port 0 let the system choose, so the real port is read back into a for connect.
    getsockname(l, reinterpret_cast<sockaddr*>(&a), &len);
    // Set before the thread starts, because Serve accepts on it.
    listener_ = l;
    thread_ = CreateThread(nullptr, 0, &RawLoopback::Serve, this, 0, nullptr);
    SOCKET c = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
    NoDelay(c);
    client_ = c;
}

RawLoopback::~RawLoopback()
{
    // A receive waiting in serve_ then sees the close, which ends its loop before the wait.
    closesocket(static_cast<SOCKET>(client_));
    WaitForSingleObject(thread_, 5000);
    CloseHandle(thread_);
    closesocket(static_cast<SOCKET>(listener_));
}

DWORD WINAPI RawLoopback::Serve(void* self)
{
    RawLoopback* loopback = static_cast<RawLoopback*>(self);
    SOCKET s = accept(static_cast<SOCKET>(loopback->listener_), nullptr, nullptr);
    if (s == INVALID_SOCKET)
        return 1;
    NoDelay(s);
    loopback->serve_(s);
    closesocket(s);
    return 0;
}

}  // namespace perfbench
