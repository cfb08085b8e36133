#pragma once
// A recursive Windows critical section that knows which thread holds it and how many times that
// thread has entered it, so that a caller can leave every level around a call that must run
// unlocked (LeaveAll, EnterLevels) and assert that a thread does not hold it. The
// CRITICAL_SECTION lives on the heap so that the wrapper can be handed around by pointer and
// moved without moving the lock itself.

#include <cstdint>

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

    // How many times the calling thread has entered the lock; 0 when it does not hold it.
    std::uint32_t HeldLevels() const noexcept;
    bool HeldByCurrentThread() const noexcept { return HeldLevels() != 0; }
    // Leaves every level the calling thread holds and answers how many that was (0: it held
    // none); EnterLevels with that number takes them all back.
    std::uint32_t LeaveAll() noexcept;
    void EnterLevels(std::uint32_t levels) noexcept;

private:
    struct State;
    State* state_;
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
