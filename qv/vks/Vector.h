// The support library's vector: exactly three pointers (begin, end, capacity end) over element
// storage from the COM task allocator, so that a vector filled in one module (for example the
// registered-machine list handed out by an export) is released in another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "qv/vks/StringBase.h"

namespace qv {
namespace vks {

namespace detail {
void* VectorAllocate(size_t count, size_t elementSize);  // raises std::bad_alloc or OutOfRange
void VectorFree(void* p) noexcept;
}  // namespace detail

// Live elements run from begin_ to end_ and raw, unconstructed storage from end_ to capacityEnd_.
// All three pointers are null while nothing is allocated.
template <class T>
class Vector {
public:
    typedef T value_type;
    typedef T* iterator;
    typedef const T* const_iterator;

    Vector() noexcept
        : begin_(nullptr),
          end_(nullptr),
          capacityEnd_(nullptr)
    {
    }
    // Delegating to the default constructor makes the object complete before any copying, so if an
    // element's copy throws, the destructor runs and frees what was built so far.
    Vector(const Vector& other)
        : Vector()
    {
        reserve(other.size());
        for (const T& item : other)
            push_back(item);
    }
    Vector(Vector&& other) noexcept
        : Vector()
    {
        swap(other);
    }
    ~Vector() { Release(); }

    Vector& operator=(const Vector& other)
    {
        if (this != &other) {
            // The copy is made before anything changes, so a throwing copy leaves this vector as
            // it was; the old elements die with the local.
            Vector copy(other);
            swap(copy);
        }
        return *this;
    }
    Vector& operator=(Vector&& other) noexcept
    {
        if (this != &other) {
            // Going through a local releases the old elements here and leaves other empty, instead
            // of handing it this vector's old contents.
            Vector taken(std::move(other));
            swap(taken);
        }
        return *this;
    }

    T* begin() noexcept { return begin_; }
    T* end() noexcept { return end_; }
    const T* begin() const noexcept { return begin_; }
    const T* end() const noexcept { return end_; }
    uint32_t size() const noexcept { return static_cast<uint32_t>(end_ - begin_); }
    uint32_t capacity() const noexcept { return static_cast<uint32_t>(capacityEnd_ - begin_); }
    bool empty() const noexcept { return begin_ == end_; }
    T& operator[](uint32_t i) noexcept { return begin_[i]; }
    const T& operator[](uint32_t i) const noexcept { return begin_[i]; }
    T& front() noexcept { return *begin_; }
    // The vector must not be empty, here as in front and pop_back; nothing checks it.
    T& back() noexcept { return end_[-1]; }
    const T& front() const noexcept { return *begin_; }
    const T& back() const noexcept { return end_[-1]; }

    void push_back(const T& item)
    {
        if (end_ == capacityEnd_) {
            T copy(item);  // item may live in this vector
            Grow();
            new (end_) T(std::move(copy));
        } else {
            new (end_) T(item);
        }
        // Advances only after the constructor has succeeded, so a throwing element type never
        // leaves an unbuilt element inside the range.
        ++end_;
    }
    void push_back(T&& item)
    {
        if (end_ == capacityEnd_) {
            // Takes the value out first because item may refer into the storage that Grow
            // releases.
            T taken(std::move(item));
            Grow();
            new (end_) T(std::move(taken));
        } else {
            new (end_) T(std::move(item));
        }
        ++end_;
    }
    void pop_back() noexcept
    {
        --end_;
        end_->~T();
    }
    // Removes the element at index, keeping the order of the rest.
    void erase(uint32_t index)
    {
        // Erasing index 1 of a, b, c, d moves c and d down one place and then destroys the last
        // slot. The index must be below size(), otherwise the loop steps past end_ without meeting
        // it.
        for (T* p = begin_ + index; p + 1 != end_; ++p)
            *p = std::move(p[1]);
        pop_back();
    }
    void clear() noexcept
    {
        while (end_ != begin_)
            pop_back();
    }
    void reserve(uint32_t capacity)
    {
        // Never shrinks; a smaller or equal request does nothing.
        if (capacity > this->capacity())
            Reallocate(capacity);
    }
    void swap(Vector& other) noexcept
    {
        std::swap(begin_, other.begin_);
        std::swap(end_, other.end_);
        std::swap(capacityEnd_, other.capacityEnd_);
    }

private:
    void Grow()
    {
        const uint32_t current = capacity();
        // Capacity goes 4, 8, 16 and so on. Past 0x7FFFFFFF doubling would wrap in 32 bits, so the
        // largest count is requested and VectorAllocate raises OutOfRange.
        Reallocate(current == 0 ? 4 : (current > 0x7FFFFFFFu ? 0xFFFFFFFFu : current * 2));
    }
    // Elements move when they cannot throw, otherwise they are copied (strong guarantee).
    void Reallocate(uint32_t capacity)
    {
        T* fresh = static_cast<T*>(detail::VectorAllocate(capacity, sizeof(T)));
        T* out = fresh;
        try {
            for (T* p = begin_; p != end_; ++p, ++out)
                new (out) T(std::move_if_noexcept(*p));
        } catch (...) {
            // Only the new copies are destroyed, last first; begin_, end_ and capacityEnd_ have
            // not been touched yet.
            while (out != fresh)
                (--out)->~T();
            detail::VectorFree(fresh);
            throw;
        }
        // Must be read before Release, which nulls the pointers it is computed from.
        const uint32_t count = size();
        Release();
        begin_ = fresh;
        end_ = fresh + count;
        capacityEnd_ = fresh + capacity;
    }
    void Release() noexcept
    {
        // Elements are destroyed before their storage goes. A vector that never allocated passes
        // null on, which CoTaskMemFree ignores.
        clear();
        detail::VectorFree(begin_);
        begin_ = end_ = capacityEnd_ = nullptr;
    }

    T* begin_;
    T* end_;
    T* capacityEnd_;
};

typedef Vector<StringBase<>> StringVector;

static_assert(sizeof(StringVector) == 3 * sizeof(void*), "Vector is three pointers");

}  // namespace vks
}  // namespace qv
