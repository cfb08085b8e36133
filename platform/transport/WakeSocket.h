// A UDP socket on loopback connected to itself, owned by one object: a datagram sent to it ends a
// WSAPoll that waits on it among other sockets. The handle is kept as an integer so that this
// header stays free of winsock2.h.
#pragma once

#include <cstdint>

namespace transport {

class WakeSocket {
public:
    WakeSocket() = default;
    ~WakeSocket() { Close(); }
    WakeSocket(const WakeSocket&) = delete;
    WakeSocket& operator=(const WakeSocket&) = delete;

    // Opens it (closing one open before); false when it cannot be made.
    bool Open();
    void Close() noexcept;
    bool Valid() const { return handle_ != kInvalid; }
    std::uintptr_t Handle() const { return handle_; }
    // Sends one datagram; false when it could not be sent.
    bool Signal();
    // Reads every datagram waiting.
    void Drain();

private:
    static constexpr std::uintptr_t kInvalid = ~static_cast<std::uintptr_t>(0);
    std::uintptr_t handle_ = kInvalid;
};

}  // namespace transport
