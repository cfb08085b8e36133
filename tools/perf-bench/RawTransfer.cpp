#include <winsock2.h>
#include <ws2tcpip.h>

#include "Floors.h"

namespace perfbench {

namespace {

bool Exactly(SOCKET s, char* data, std::size_t size, bool send)
{
    while (size > 0) {
        const int chunk = size > (1u << 30) ? (1 << 30) : static_cast<int>(size);
        const int n = send ? ::send(s, data, chunk, 0) : recv(s, data, chunk, 0);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void NoDelay(SOCKET s)
{
    BOOL on = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

}  // namespace

RawTransfer::RawTransfer(std::vector<std::uint8_t> block)
    : block_(std::move(block)),
      received_(block_.size())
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
    thread_ = CreateThread(nullptr, 0, &RawTransfer::Serve, this, 0, nullptr);
    SOCKET c = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
    NoDelay(c);
    client_ = c;
}

RawTransfer::~RawTransfer()
{
    closesocket(static_cast<SOCKET>(client_));
    WaitForSingleObject(thread_, 5000);
    CloseHandle(thread_);
    closesocket(static_cast<SOCKET>(listener_));
}

DWORD WINAPI RawTransfer::Serve(void* self)
{
    RawTransfer* t = static_cast<RawTransfer*>(self);
    SOCKET s = accept(static_cast<SOCKET>(t->listener_), nullptr, nullptr);
    if (s == INVALID_SOCKET)
        return 1;
    NoDelay(s);
    char ask[4];
    while (Exactly(s, ask, sizeof ask, false) &&
           Exactly(s, reinterpret_cast<char*>(const_cast<std::uint8_t*>(t->block_.data())), t->block_.size(), true)) {
    }
    closesocket(s);
    return 0;
}

bool RawTransfer::Fetch()
{
    char ask[4] = {};
    const SOCKET c = static_cast<SOCKET>(client_);
    return Exactly(c, ask, sizeof ask, true) &&
           Exactly(c, reinterpret_cast<char*>(received_.data()), received_.size(), false);
}

}  // namespace perfbench
