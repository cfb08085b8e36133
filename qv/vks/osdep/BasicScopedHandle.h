// Owns one operating-system handle and closes it when it goes: one template for every kind of
// handle, told by Traits what the handle is and how it is closed.
//   Handle       the handle's type as headers keep it (void* for HANDLE, an integer for SOCKET),
//                so that they stay free of windows.h and winsock2.h
//   Invalid()    the value held when there is no handle
//   IsNone(h)    true for every value that means no handle (Invalid() and any other the system
//                hands out for a failure), so that results can be taken as they come
//   Close(h)     closes a handle; false when the system reports a failure
// Move-only; not for use by two threads at once.
#pragma once

namespace qv {
namespace vks {
namespace osdep {

template <class Traits>
class BasicScopedHandle {
public:
    using Handle = typename Traits::Handle;

    BasicScopedHandle() noexcept = default;
    explicit BasicScopedHandle(Handle handle) noexcept
        : handle_(Adopt(handle))
    {
    }
    ~BasicScopedHandle() { Close(); }

    BasicScopedHandle(const BasicScopedHandle&) = delete;
    BasicScopedHandle& operator=(const BasicScopedHandle&) = delete;
    BasicScopedHandle(BasicScopedHandle&& other) noexcept
        : handle_(other.Take())
    {
    }
    BasicScopedHandle& operator=(BasicScopedHandle&& other) noexcept
    {
        if (this != &other)
            Reset(other.Take());
        return *this;
    }

    bool IsValid() const noexcept { return handle_ != Traits::Invalid(); }
    Handle Get() const noexcept { return handle_; }
    // Closes the handle held, then owns handle.
    void Reset(Handle handle) noexcept
    {
        Close();
        handle_ = Adopt(handle);
    }
    // Closes now; true when none was held or the system closed it cleanly (false: a lost write,
    // for example).
    bool Close() noexcept
    {
        if (!IsValid())
            return true;
        const bool ok = Traits::Close(handle_);
        handle_ = Traits::Invalid();
        return ok;
    }

private:
    static Handle Adopt(Handle handle) noexcept { return Traits::IsNone(handle) ? Traits::Invalid() : handle; }
    Handle Take() noexcept
    {
        const Handle handle = handle_;
        handle_ = Traits::Invalid();
        return handle;
    }

    Handle handle_ = Traits::Invalid();
};

}  // namespace osdep
}  // namespace vks
}  // namespace qv
