#pragma once
// Implementations of IRefCounted: RefCountedImplementation<I, Policy> derives from the interface
// I and then from the counting Policy (RefCountedPolicy.h). A new object has count 0; the
// creator's first owning reference (RefPtr) raises it to 1, and the Release that brings it back
// to 0 destroys the object on the releasing thread. Objects are DLLAlloced through the policy.
#include "qv/vks/RefCountedInterface.h"
#include "qv/vks/RefCountedPolicy.h"

#include <cstdint>
#include <utility>

namespace qv {
namespace vks {

template <class I, class Policy = RefCountedThreadSafePolicy>
class RefCountedImplementation : public I, public Policy {
public:
    uint32_t AddRef() override { return Policy::PolicyAddRef(); }
    uint32_t Release() override { return Policy::PolicyRelease(); }

protected:
    RefCountedImplementation() = default;
    ~RefCountedImplementation() override = default;
};

// As RefCountedImplementation, with the policy built from the constructor's arguments; used
// with RefCountedCriticalSectionPolicy to count under a lock of the owner's choosing.
template <class I, class Policy = RefCountedCriticalSectionPolicy>
class RefCountedImplementationEx : public I, public Policy {
public:
    uint32_t AddRef() override { return Policy::PolicyAddRef(); }
    uint32_t Release() override { return Policy::PolicyRelease(); }

protected:
    RefCountedImplementationEx() = default;
    template <class... PolicyArgs>
    explicit RefCountedImplementationEx(PolicyArgs&&... args)
        : Policy(std::forward<PolicyArgs>(args)...)
    {
    }
    ~RefCountedImplementationEx() override = default;
};

}  // namespace vks
}  // namespace qv
