// Leaves a lock that the caller already entered when the scope ends.
#pragma once

#include "qv/vks/osdep/CriticalSection.h"

namespace qv {
namespace veltoXT {
namespace compat {

class AdoptedLock {
public:
    explicit AdoptedLock(qv::vks::osdep::CriticalSection& lock) noexcept : lock_(lock) {}
    ~AdoptedLock() { lock_.Leave(); }
    AdoptedLock(const AdoptedLock&) = delete;
    AdoptedLock& operator=(const AdoptedLock&) = delete;

private:
    qv::vks::osdep::CriticalSection& lock_;
};

}  // namespace compat
}  // namespace veltoXT
}  // namespace qv
