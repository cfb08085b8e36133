// Leaves a held lock for the rest of a scope and enters it again on the way out, also when an
// exception passes. Used where a step must run without a lock its caller holds.
#pragma once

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

}  // namespace compat
}  // namespace veltoXT
}  // namespace qv
