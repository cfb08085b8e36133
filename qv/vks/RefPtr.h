#pragma once
// Owning reference to a reference-counted interface (IRefCounted or COM): AddRef when it takes a
// raw pointer or is copied, Release when it lets go. A RefPtr is used by one thread at a time;
// the object it refers to may be shared freely.
#include <cstddef>
#include <type_traits>
#include <utility>

namespace qv {
namespace vks {

template <class I>
class RefPtr {
public:
    RefPtr() noexcept
        : p_(nullptr)
    {
    }
    RefPtr(std::nullptr_t) noexcept
        : p_(nullptr)
    {
    }
    // Takes a reference of its own.
    RefPtr(I* p) noexcept
        : p_(p)
    {
        if (p_)
            p_->AddRef();
    }
    RefPtr(const RefPtr& other) noexcept
        : RefPtr(other.p_)
    {
    }
    RefPtr(RefPtr&& other) noexcept
        : p_(other.p_)
    {
        other.p_ = nullptr;
    }
    template <class J, class = std::enable_if_t<std::is_convertible<J*, I*>::value>>
    RefPtr(const RefPtr<J>& other) noexcept
        : RefPtr(static_cast<I*>(other.get()))
    {
    }
    template <class J, class = std::enable_if_t<std::is_convertible<J*, I*>::value>>
    RefPtr(RefPtr<J>&& other) noexcept
        : p_(other.detach())
    {
    }
    ~RefPtr()
    {
        if (p_)
            p_->Release();
    }

    RefPtr& operator=(const RefPtr& other) noexcept
    {
        RefPtr(other).swap(*this);
        return *this;
    }
    RefPtr& operator=(RefPtr&& other) noexcept
    {
        RefPtr(std::move(other)).swap(*this);
        return *this;
    }
    RefPtr& operator=(I* p) noexcept
    {
        RefPtr(p).swap(*this);
        return *this;
    }
    RefPtr& operator=(std::nullptr_t) noexcept
    {
        reset();
        return *this;
    }

    // Wraps a pointer whose reference the caller already holds (no AddRef).
    static RefPtr adopt(I* p) noexcept
    {
        RefPtr r;
        r.p_ = p;
        return r;
    }
    // Gives up the reference without releasing it; the caller now owns it.
    I* detach() noexcept
    {
        I* p = p_;
        p_ = nullptr;
        return p;
    }
    // Releases the reference held (the object may be destroyed here).
    void reset() noexcept
    {
        I* p = p_;
        p_ = nullptr;
        if (p)
            p->Release();
    }
    void swap(RefPtr& other) noexcept { std::swap(p_, other.p_); }

    I* get() const noexcept { return p_; }
    I* operator->() const noexcept { return p_; }
    I& operator*() const noexcept { return *p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

    // Checked cast to another interface of the same object: a new owning reference, or an empty
    // one when the object does not implement J.
    template <class J>
    RefPtr<J> dynamicCast() const noexcept
    {
        return RefPtr<J>(dynamic_cast<J*>(p_));
    }

private:
    I* p_;
};

template <class I, class J>
bool operator==(const RefPtr<I>& a, const RefPtr<J>& b) noexcept
{
    return a.get() == b.get();
}
template <class I, class J>
bool operator!=(const RefPtr<I>& a, const RefPtr<J>& b) noexcept
{
    return a.get() != b.get();
}
template <class I>
bool operator==(const RefPtr<I>& a, std::nullptr_t) noexcept
{
    return a.get() == nullptr;
}
template <class I>
bool operator!=(const RefPtr<I>& a, std::nullptr_t) noexcept
{
    return a.get() != nullptr;
}

}  // namespace vks
}  // namespace qv
