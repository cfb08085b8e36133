// What a connection served by the I/O loop (IoLoop.h) implements.
#pragma once

namespace transport {

class IoHandler {
public:
    virtual ~IoHandler() = default;
    // Called on one of the loop's delivery threads when the socket is readable, writable (while
    // asked for), has failed, or a Kick asked for it. Never two calls at once for one
    // registration, and none after its Remove returned on the same thread. No loop lock is held:
    // the handler may call any IoLoop function, block, or take its own locks. Must not throw.
    virtual void OnIo() noexcept = 0;
};

}  // namespace transport
