#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include "platform/transport/TcpSocket.h"

#include "platform/transport/CodeFromSocketError.h"
#include "platform/transport/PendingConnectError.h"
#include "platform/transport/ResultCodes.h"

#include <climits>
#include <mutex>

namespace transport {

namespace {

constexpr std::uint32_t kNoTimeout = 0xFFFFFFFFu;

SOCKET AsSocket(std::uintptr_t handle) { return static_cast<SOCKET>(handle); }

std::int32_t LastCode() { return CodeFromSocketError(WSAGetLastError()); }

sockaddr_in ToSockaddr(const Endpoint& e)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = e.ipv4;
    a.sin_port = htons(e.port);
    return a;
}

void SetNoDelay(SOCKET s)
{
    BOOL on = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

timeval ToTimeval(std::uint32_t ms)
{
    timeval tv{};
    tv.tv_sec = static_cast<long>(ms / 1000);
    tv.tv_usec = static_cast<long>((ms % 1000) * 1000);
    return tv;
}

}  // namespace

std::uint32_t LoopbackAddress() { return htonl(INADDR_LOOPBACK); }

bool EnsureWinsock()
{
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        WSADATA data;
        started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    });
    return started;
}

TcpSocket::~TcpSocket() { Close(); }

TcpSocket::TcpSocket(TcpSocket&& other) noexcept
    : handle_(other.handle_),
      shutDown_(other.shutDown_.load())
{
    other.handle_ = kInvalid;
}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept
{
    if (this != &other) {
        Close();
        handle_ = other.handle_;
        shutDown_ = other.shutDown_.load();
        other.handle_ = kInvalid;
    }
    return *this;
}

int TcpSocket::WaitFor(bool write, std::uint32_t timeoutMs)
{
    for (;;) {
        if (!Valid() || shutDown_)
            return -1;
        std::uint32_t slice = timeoutMs < kSliceMs ? timeoutMs : kSliceMs;
        fd_set set;
        FD_ZERO(&set);
        FD_SET(AsSocket(handle_), &set);
        timeval tv = ToTimeval(slice);
        int n = write ? select(0, nullptr, &set, nullptr, &tv) : select(0, &set, nullptr, nullptr, &tv);
        if (n != 0)
            return n < 0 ? -1 : 1;
        if (timeoutMs != kNoTimeout) {
            timeoutMs -= slice;
            if (timeoutMs == 0)
                return 0;
        }
    }
}

TcpSocket TcpSocket::Connect(const Endpoint& to, std::uint32_t timeoutMs, std::int32_t& code)
{
    bool pending = false;
    TcpSocket sock = StartConnect(to, pending, code);
    if (!sock.Valid())
        return TcpSocket();
    if (pending) {
        SOCKET s = AsSocket(sock.handle_);
        fd_set writable, failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(s, &writable);
        FD_SET(s, &failed);
        timeval tv = ToTimeval(timeoutMs);
        int n = select(0, nullptr, &writable, &failed, &tv);
        if (n == 0) {
            code = kTimeout;
            return TcpSocket();
        }
        if (n < 0) {
            code = LastCode();
            return TcpSocket();
        }
        code = sock.FinishConnect(FD_ISSET(s, &writable) != 0);
        if (code != 0)
            return TcpSocket();
    }
    code = sock.SetBlocking();
    if (code != 0)
        return TcpSocket();
    return sock;
}

TcpSocket TcpSocket::StartConnect(const Endpoint& to, bool& pending, std::int32_t& code)
{
    pending = false;
    if (!EnsureWinsock()) {
        code = CodeFromSocketError(WSASYSNOTREADY);
        return TcpSocket();
    }
    TcpSocket sock(static_cast<std::uintptr_t>(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)));
    if (AsSocket(sock.handle_) == INVALID_SOCKET) {
        sock.handle_ = kInvalid;
        code = LastCode();
        return TcpSocket();
    }
    SOCKET s = AsSocket(sock.handle_);
    u_long nonBlocking = 1;
    if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
        code = LastCode();
        return TcpSocket();
    }
    SetNoDelay(s);
    sockaddr_in a = ToSockaddr(to);
    if (connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        int err = WSAGetLastError();
        if (err != WSAEWOULDBLOCK) {
            code = CodeFromSocketError(err);
            return TcpSocket();
        }
        pending = true;
    }
    code = 0;
    return sock;
}

std::int32_t TcpSocket::FinishConnect(bool writable)
{
    if (!Valid())
        return CodeFromSocketError(WSAENOTSOCK);
    int soError = PendingConnectError(handle_, writable);
    return soError == 0 ? 0 : CodeFromSocketError(soError);
}

TcpSocket TcpSocket::Listen(const Endpoint& at, std::int32_t& code)
{
    if (!EnsureWinsock()) {
        code = CodeFromSocketError(WSASYSNOTREADY);
        return TcpSocket();
    }
    TcpSocket sock(static_cast<std::uintptr_t>(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)));
    if (AsSocket(sock.handle_) == INVALID_SOCKET) {
        sock.handle_ = kInvalid;
        code = LastCode();
        return TcpSocket();
    }
    SOCKET s = AsSocket(sock.handle_);
    // No other socket may take over this port while it is ours.
    BOOL exclusive = TRUE;
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
    sockaddr_in a = ToSockaddr(at);
    u_long nonBlocking = 1;
    if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0 || bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
        listen(s, SOMAXCONN) != 0) {
        code = LastCode();
        return TcpSocket();
    }
    code = 0;
    return sock;
}

TcpSocket TcpSocket::TryAccept(std::int32_t& code)
{
    if (!Valid() || shutDown_) {
        code = CodeFromSocketError(shutDown_ ? WSAESHUTDOWN : WSAENOTSOCK);
        return TcpSocket();
    }
    SOCKET c = accept(AsSocket(handle_), nullptr, nullptr);
    if (c == INVALID_SOCKET) {
        code = WSAGetLastError() == WSAEWOULDBLOCK ? 0 : LastCode();
        return TcpSocket();
    }
    return Accepted(c, code);
}

TcpSocket TcpSocket::Accepted(std::uintptr_t handle, std::int32_t& code)
{
    // Accepted sockets inherit the listener's non-blocking mode; connections block.
    const SOCKET c = AsSocket(handle);
    u_long nonBlocking = 0;
    ioctlsocket(c, FIONBIO, &nonBlocking);
    SetNoDelay(c);
    code = 0;
    return TcpSocket(static_cast<std::uintptr_t>(c));
}

std::int32_t TcpSocket::SendAll(const std::uint8_t* data, std::size_t size)
{
    if (!Valid())
        return CodeFromSocketError(WSAENOTSOCK);
    while (size > 0) {
        if (shutDown_)
            return CodeFromSocketError(WSAESHUTDOWN);
        int chunk = size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
        int sent = send(AsSocket(handle_), reinterpret_cast<const char*>(data), chunk, 0);
        if (sent == SOCKET_ERROR)
            return shutDown_ ? CodeFromSocketError(WSAESHUTDOWN) : LastCode();
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return 0;
}

long TcpSocket::Receive(std::uint8_t* data, std::size_t size, std::int32_t& code)
{
    if (!Valid()) {
        code = CodeFromSocketError(WSAENOTSOCK);
        return -1;
    }
    int chunk = size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
    if (shutDown_) {
        code = CodeFromSocketError(WSAESHUTDOWN);
        return -1;
    }
    int got = recv(AsSocket(handle_), reinterpret_cast<char*>(data), chunk, 0);
    if (got == SOCKET_ERROR) {
        code = shutDown_ ? CodeFromSocketError(WSAESHUTDOWN) : LastCode();
        return -1;
    }
    code = 0;
    return got;
}

int TcpSocket::WaitReadable(std::uint32_t timeoutMs) { return WaitFor(false, timeoutMs); }

int TcpSocket::WaitWritable(std::uint32_t timeoutMs) { return WaitFor(true, timeoutMs); }

std::int32_t TcpSocket::SetNonBlocking()
{
    if (!Valid())
        return CodeFromSocketError(WSAENOTSOCK);
    u_long nonBlocking = 1;
    return ioctlsocket(AsSocket(handle_), FIONBIO, &nonBlocking) == 0 ? 0 : LastCode();
}

std::int32_t TcpSocket::SetBlocking()
{
    if (!Valid())
        return CodeFromSocketError(WSAENOTSOCK);
    u_long nonBlocking = 0;
    return ioctlsocket(AsSocket(handle_), FIONBIO, &nonBlocking) == 0 ? 0 : LastCode();
}

long TcpSocket::TrySend(const std::uint8_t* data, std::size_t size, std::int32_t& code)
{
    if (!Valid() || shutDown_) {
        code = CodeFromSocketError(Valid() ? WSAESHUTDOWN : WSAENOTSOCK);
        return -1;
    }
    int chunk = size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
    int sent = send(AsSocket(handle_), reinterpret_cast<const char*>(data), chunk, 0);
    if (sent == SOCKET_ERROR) {
        const int e = WSAGetLastError();
        if (e == WSAEWOULDBLOCK && !shutDown_) {
            code = 0;
            return 0;
        }
        code = shutDown_ ? CodeFromSocketError(WSAESHUTDOWN) : CodeFromSocketError(e);
        return -1;
    }
    code = 0;
    return sent;
}

long TcpSocket::TryReceive(std::uint8_t* data, std::size_t size, std::int32_t& code)
{
    if (!Valid() || shutDown_) {
        code = CodeFromSocketError(Valid() ? WSAESHUTDOWN : WSAENOTSOCK);
        return -1;
    }
    int chunk = size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
    int got = recv(AsSocket(handle_), reinterpret_cast<char*>(data), chunk, 0);
    if (got == SOCKET_ERROR) {
        const int e = WSAGetLastError();
        if (e == WSAEWOULDBLOCK && !shutDown_) {
            code = 0;
            return kWouldBlock;
        }
        code = shutDown_ ? CodeFromSocketError(WSAESHUTDOWN) : CodeFromSocketError(e);
        return -1;
    }
    code = 0;
    return got;
}

void TcpSocket::Shutdown()
{
    shutDown_ = true;
    if (!Valid())
        return;
    shutdown(AsSocket(handle_), SD_BOTH);
    // A shutdown alone does not end a receive or send blocked on another thread; cancelling the
    // socket's pending I/O does. A call that starts afterwards fails at once on the shut socket.
    CancelIoEx(reinterpret_cast<HANDLE>(handle_), nullptr);
}

void TcpSocket::SetAbortiveClose()
{
    if (!Valid())
        return;
    linger l{};
    l.l_onoff = 1;
    l.l_linger = 0;
    setsockopt(AsSocket(handle_), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
}

void TcpSocket::Close()
{
    if (Valid()) {
        closesocket(AsSocket(handle_));
        handle_ = kInvalid;
    }
}

bool TcpSocket::LocalEndpoint(Endpoint& out) const
{
    sockaddr_in a{};
    int len = sizeof a;
    if (!Valid() || getsockname(AsSocket(handle_), reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
        a.sin_family != AF_INET)
        return false;
    out.ipv4 = a.sin_addr.s_addr;
    out.port = ntohs(a.sin_port);
    return true;
}

bool TcpSocket::PeerEndpoint(Endpoint& out) const
{
    sockaddr_in a{};
    int len = sizeof a;
    if (!Valid() || getpeername(AsSocket(handle_), reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
        a.sin_family != AF_INET)
        return false;
    out.ipv4 = a.sin_addr.s_addr;
    out.port = ntohs(a.sin_port);
    return true;
}

}  // namespace transport
