#include "qv/vks/RefCountedPolicy.h"

#include "qv/vks/osdep/CriticalSection.h"

namespace qv {
namespace vks {

uint32_t RefCountedThreadSafePolicy::PolicyAddRef() noexcept { return count_.fetch_add(1) + 1; }

uint32_t RefCountedThreadSafePolicy::PolicyRelease() noexcept
{
    const uint32_t count = count_.fetch_sub(1) - 1;
    if (count == 0)
        delete this;
    return count;
}

uint32_t RefCountedThreadUnsafePolicy::PolicyAddRef() noexcept { return ++count_; }

uint32_t RefCountedThreadUnsafePolicy::PolicyRelease() noexcept
{
    const uint32_t count = --count_;
    if (count == 0)
        delete this;
    return count;
}

osdep::CriticalSection& RefCountedCriticalSectionPolicy::SharedLock()
{
    // Deleted when the module unloads.
    static osdep::CriticalSection lock;
    return lock;
}

namespace {
// Builds the shared lock while the module loads, before any client thread runs.
osdep::CriticalSection& g_sharedLockAtLoad = RefCountedCriticalSectionPolicy::SharedLock();
}  // namespace

RefCountedCriticalSectionPolicy::RefCountedCriticalSectionPolicy()
    : lock_(&SharedLock())
{
}

uint32_t RefCountedCriticalSectionPolicy::PolicyAddRef() noexcept
{
    osdep::CriticalSectionGuard guard(*lock_);
    return ++count_;
}

uint32_t RefCountedCriticalSectionPolicy::PolicyRelease() noexcept
{
    // The lock outlives the object: copy it out before the object goes.
    osdep::CriticalSection* const lock = lock_;
    osdep::CriticalSectionGuard guard(*lock);
    const uint32_t count = --count_;
    if (count == 0)
        delete this;
    return count;
}

uint32_t RefCountedCriticalSectionPolicy::PolicyCount() const noexcept
{
    osdep::CriticalSectionGuard guard(*lock_);
    return count_;
}

}  // namespace vks
}  // namespace qv
