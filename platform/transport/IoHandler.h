// What a connection served by the I/O loop (IoLoop.h) implements.
#pragma once

#include <cstddef>
#include <cstdint>

namespace transport {

// Why OnIo is called.
struct IoEvent {
    // Bytes the loop received for the handler; they come before anything the handler reads itself.
    // Valid during the call only.
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    // The loop's receive completed: none of the loop's is pending now, so the handler may read the
    // socket itself until it would block (the loop receives again once OnIo returns). False for a
    // Kick, a write readiness or the first call after Add: the handler must not read then.
    bool received = false;
    // With received: the stream ended, the peer closed it (error 0) or it failed (error: the
    // Windows Sockets error).
    bool ended = false;
    int error = 0;
};

class IoHandler {
public:
    virtual ~IoHandler() = default;
    // Called on one of the loop's threads when the loop received, the socket is writable (while
    // asked for), or a Kick asked for it. Never two calls at once for one registration. No loop
    // lock is held: the handler may call any IoLoop function, block, or take its own locks.
    virtual void OnIo(const IoEvent& event) noexcept = 0;
};

}  // namespace transport
