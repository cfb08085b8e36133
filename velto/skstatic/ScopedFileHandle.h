// Owns one Win32 file handle (CreateFile family) and closes it when it goes.
#pragma once

#include <cstdint>

namespace velto {
namespace skstatic {

class ScopedFileHandle {
public:
    ScopedFileHandle() noexcept
        : handle_(Invalid())
    {
    }
    explicit ScopedFileHandle(void* handle) noexcept
        : handle_(handle ? handle : Invalid())
    {
    }
    ~ScopedFileHandle() { Close(); }

    ScopedFileHandle(const ScopedFileHandle&) = delete;
    ScopedFileHandle& operator=(const ScopedFileHandle&) = delete;

    bool IsValid() const noexcept { return handle_ != Invalid(); }
    void* Get() const noexcept { return handle_; }
    void Reset(void* handle) noexcept;
    // Closes now; false when CloseHandle reports a failure (a lost write, for example).
    bool Close() noexcept;

private:
    static void* Invalid() noexcept { return reinterpret_cast<void*>(static_cast<intptr_t>(-1)); }

    void* handle_;  // HANDLE; INVALID_HANDLE_VALUE when empty
};

}  // namespace skstatic
}  // namespace velto
