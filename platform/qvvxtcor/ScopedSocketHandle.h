// One Windows Sockets handle, closed with the object. The handle is kept as an integer so that
// this header stays free of winsock2.h.
#pragma once

#include <cstdint>

namespace qvvxtcor {

class ScopedSocketHandle {
public:
    static constexpr std::uintptr_t kInvalid = ~static_cast<std::uintptr_t>(0);

    ScopedSocketHandle() = default;
    ~ScopedSocketHandle() { Close(); }
    ScopedSocketHandle(const ScopedSocketHandle&) = delete;
    ScopedSocketHandle& operator=(const ScopedSocketHandle&) = delete;

    // Takes ownership of handle (closing the one held before).
    void Reset(std::uintptr_t handle);
    void Close();
    std::uintptr_t Get() const { return handle_; }
    bool Valid() const { return handle_ != kInvalid; }

private:
    std::uintptr_t handle_ = kInvalid;
};

}  // namespace qvvxtcor
