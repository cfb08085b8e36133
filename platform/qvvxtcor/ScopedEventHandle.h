// One Windows event handle, closed with the object (kept as void* so that this header stays free
// of windows.h).
#pragma once

namespace qvvxtcor {

class ScopedEventHandle {
public:
    ScopedEventHandle() = default;
    explicit ScopedEventHandle(void* handle)
        : handle_(handle)
    {
    }
    ~ScopedEventHandle() { Close(); }
    ScopedEventHandle(const ScopedEventHandle&) = delete;
    ScopedEventHandle& operator=(const ScopedEventHandle&) = delete;
    ScopedEventHandle(ScopedEventHandle&& other) noexcept
        : handle_(other.handle_)
    {
        other.handle_ = nullptr;
    }
    ScopedEventHandle& operator=(ScopedEventHandle&& other) noexcept;

    void Close();
    void Set() const;
    void* Get() const { return handle_; }

private:
    void* handle_ = nullptr;
};

}  // namespace qvvxtcor
