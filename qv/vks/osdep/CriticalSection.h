#pragma once
// A recursive Windows critical section. The CRITICAL_SECTION lives on the heap so that the
// wrapper can be handed around by pointer and moved without moving the lock itself.

struct _RTL_CRITICAL_SECTION;

namespace qv {
namespace vks {
namespace osdep {

class CriticalSection {
public:
    // Allocates and initialises the lock; std::bad_alloc when memory runs out.
    CriticalSection();
    ~CriticalSection();
    // The lock moves; a moved-from CriticalSection may only be destroyed or assigned to.
    CriticalSection(CriticalSection&& other) noexcept;
    CriticalSection& operator=(CriticalSection&& other) noexcept;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    // Re-entrant for the owning thread: every Enter needs its Leave.
    void Enter() noexcept;
    void Leave() noexcept;
    // Enters only if no other thread owns the lock.
    bool TryEnter() noexcept;

private:
    _RTL_CRITICAL_SECTION* section_;
};

// Holds a CriticalSection from construction to the end of the scope.
class CriticalSectionGuard {
public:
    explicit CriticalSectionGuard(CriticalSection& lock) noexcept
        : lock_(lock)
    {
        lock_.Enter();
    }
    ~CriticalSectionGuard() { lock_.Leave(); }
    CriticalSectionGuard(const CriticalSectionGuard&) = delete;
    CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

private:
    CriticalSection& lock_;
};

}  // namespace osdep
}  // namespace vks
}  // namespace qv
