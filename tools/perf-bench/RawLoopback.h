// The loopback connection under the raw floors, through Windows Sockets alone: a listener, a
// server thread that accepts one client and serves it, and the client socket, TCP_NODELAY on both.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace perfbench {

class RawLoopback {
public:
    // serve runs on the server thread with the accepted socket, until it returns; the socket is
    // closed after it. The destructor closes the client, then waits for the server thread.
    explicit RawLoopback(std::function<void(std::uintptr_t)> serve);
    ~RawLoopback();
    RawLoopback(const RawLoopback&) = delete;
    RawLoopback& operator=(const RawLoopback&) = delete;

    std::uintptr_t Client() const { return client_; }

private:
    static DWORD WINAPI Serve(void* self);
    std::function<void(std::uintptr_t)> serve_;
    std::uintptr_t listener_;
    std::uintptr_t client_;
    HANDLE thread_ = nullptr;
};

// Sends (or receives) exactly size bytes on a socket; false when it fails or the peer closed.
bool RawExactly(std::uintptr_t socket, char* data, std::size_t size, bool send);

}  // namespace perfbench
