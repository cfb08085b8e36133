// Owns one Windows handle that CloseHandle closes (files, mutexes, events, threads) and closes it
// when it goes. Both null and INVALID_HANDLE_VALUE count as no handle, so the results of the
// CreateFile family and of CreateMutex/OpenMutex can be taken as they come.
#pragma once

#include <cstdint>

namespace qv {
namespace vks {
namespace osdep {

class ScopedHandle {
public:
    ScopedHandle() noexcept
        : handle_(Invalid())
    {
    }
    explicit ScopedHandle(void* handle) noexcept
        : handle_(handle ? handle : Invalid())
    {
    }
    ~ScopedHandle() { Close(); }

    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;

    bool IsValid() const noexcept { return handle_ != Invalid(); }
    void* Get() const noexcept { return handle_; }
    void Reset(void* handle) noexcept;
    // Closes now; false when CloseHandle reports a failure (a lost write, for example).
    bool Close() noexcept;

private:
    static void* Invalid() noexcept { return reinterpret_cast<void*>(static_cast<intptr_t>(-1)); }

    void* handle_;  // HANDLE; INVALID_HANDLE_VALUE when empty
};

}  // namespace osdep
}  // namespace vks
}  // namespace qv
