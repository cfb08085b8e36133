// Leaves a held lock for the rest of a scope and enters it again on the way out, also when an
// exception passes. Used where a step must run without a lock its caller holds.
//   ScopedLeave     leaves one level: a caller further out that entered the lock too keeps it.
//   ScopedLeaveAll  leaves every level the thread holds, and takes them all back: for calls out
//                   of the layer (owner callbacks) and waits that must not hold the lock at all.
#pragma once

#include <cstdint>

#include "qv/vks/osdep/CriticalSection.h"

namespace qv {
namespace veltoXT {
namespace compat {

class ScopedLeave {
public:
    explicit ScopedLeave(qv::vks::osdep::CriticalSection& lock) noexcept
        : lock_(lock)
    {
        lock_.Leave();
    }
    ~ScopedLeave() { lock_.Enter(); }
    ScopedLeave(const ScopedLeave&) = delete;
    ScopedLeave& operator=(const ScopedLeave&) = delete;

private:
    qv::vks::osdep::CriticalSection& lock_;
};

class ScopedLeaveAll {
public:
    explicit ScopedLeaveAll(qv::vks::osdep::CriticalSection& lock) noexcept
        : lock_(lock),
          levels_(lock.LeaveAll())
    {
    }
    ~ScopedLeaveAll() { lock_.EnterLevels(levels_); }
    ScopedLeaveAll(const ScopedLeaveAll&) = delete;
    ScopedLeaveAll& operator=(const ScopedLeaveAll&) = delete;

private:
    qv::vks::osdep::CriticalSection& lock_;
    const std::uint32_t levels_;
};

}  // namespace compat
}  // namespace veltoXT
}  // namespace qv
