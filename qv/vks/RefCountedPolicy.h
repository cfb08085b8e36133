#pragma once
// Counting policies for RefCountedImplementation. Each has one virtual operation, its deleting
// destructor: the most-derived class overrides it, so that `delete this` in Release destroys the
// whole object and hands its memory back to the COM task allocator (DLLAlloced).
#include "qv/vks/DLLAlloced.h"

#include <atomic>
#include <cstdint>

namespace qv {
namespace vks {

namespace osdep {
class CriticalSection;
}

// Lock-free interlocked counting (sequentially consistent).
class RefCountedThreadSafePolicy : public DLLAlloced {
public:
    virtual ~RefCountedThreadSafePolicy() = default;

protected:
    RefCountedThreadSafePolicy() noexcept
        : count_(0)
    {
    }
    // A copied object starts with its own count.
    RefCountedThreadSafePolicy(const RefCountedThreadSafePolicy&) noexcept
        : count_(0)
    {
    }
    RefCountedThreadSafePolicy& operator=(const RefCountedThreadSafePolicy&) noexcept { return *this; }

    uint32_t PolicyAddRef() noexcept;
    // Destroys the object when the count reaches 0.
    uint32_t PolicyRelease() noexcept;
    uint32_t PolicyCount() const noexcept { return count_.load(); }

private:
    std::atomic<uint32_t> count_;
};

// Plain counting, for objects that never leave one thread.
class RefCountedThreadUnsafePolicy : public DLLAlloced {
public:
    virtual ~RefCountedThreadUnsafePolicy() = default;

protected:
    RefCountedThreadUnsafePolicy() noexcept
        : count_(0)
    {
    }
    RefCountedThreadUnsafePolicy(const RefCountedThreadUnsafePolicy&) noexcept
        : count_(0)
    {
    }
    RefCountedThreadUnsafePolicy& operator=(const RefCountedThreadUnsafePolicy&) noexcept { return *this; }

    uint32_t PolicyAddRef() noexcept;
    uint32_t PolicyRelease() noexcept;
    uint32_t PolicyCount() const noexcept { return count_; }

    uint32_t count_;
};

// Plain counting under a lock. By default the lock is the one process-wide critical section
// shared by every object of this policy (built when the module loads); an owner may pass its
// own lock, which must outlive the object. The last Release destroys the object while the lock
// is held, so a destructor of such an object runs inside that lock.
// Lock order: the shared lock is a leaf, held only to count and, at the last Release, for the
// destructor; that destructor may release the lock and take it again, but must not wait for a
// thread that counts an object of the same lock without releasing it first.
class RefCountedCriticalSectionPolicy : public RefCountedThreadUnsafePolicy {
public:
    // The process-wide lock of this policy.
    static osdep::CriticalSection& SharedLock();

protected:
    RefCountedCriticalSectionPolicy();
    explicit RefCountedCriticalSectionPolicy(osdep::CriticalSection& lock) noexcept
        : lock_(&lock)
    {
    }
    RefCountedCriticalSectionPolicy(const RefCountedCriticalSectionPolicy& other) noexcept
        : RefCountedThreadUnsafePolicy(other),
          lock_(other.lock_)
    {
    }
    RefCountedCriticalSectionPolicy& operator=(const RefCountedCriticalSectionPolicy&) noexcept { return *this; }

    uint32_t PolicyAddRef() noexcept;
    uint32_t PolicyRelease() noexcept;
    uint32_t PolicyCount() const noexcept;

private:
    osdep::CriticalSection* lock_;
};

}  // namespace vks
}  // namespace qv
