#pragma once
// The reference-counting interface shared by every internal object that crosses threads or
// modules. Slot 0 AddRef, slot 1 Release; interfaces add their own operations after these.
// There is no virtual destructor here: objects are destroyed by their last Release, through the
// counting policy of their implementation (RefCountedImplementation.h).
#include <cstdint>

namespace qv {
namespace vks {

class IRefCounted {
public:
    // Both answer the new count. After the caller's last Release the object may be gone.
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    IRefCounted() = default;
    IRefCounted(const IRefCounted&) = default;
    IRefCounted& operator=(const IRefCounted&) = default;
    ~IRefCounted() = default;
};

// Base of the system's reference-counted interfaces: `class IMachine : public
// RefCountedInterface<IMachine>`. It adds no slot; I names the interface being declared.
template <class I>
class RefCountedInterface : public IRefCounted {
protected:
    RefCountedInterface() = default;
    RefCountedInterface(const RefCountedInterface&) = default;
    RefCountedInterface& operator=(const RefCountedInterface&) = default;
    ~RefCountedInterface() = default;
};

}  // namespace vks
}  // namespace qv
