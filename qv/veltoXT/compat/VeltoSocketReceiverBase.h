// The library-facing half of the legacy adapter: IVeltoSocketReceiver's IUnknown slots, forwarded
// to the adapter's own reference count and interface lookup. It exists because the two
// AddRef/Release pairs (the adapter's and COM's) cannot be overridden apart in one class.
#pragma once

#include "qv/veltoXT/compat/LegacySocketLibrary.h"

namespace qv {
namespace veltoXT {
namespace compat {

class VeltoSocketReceiverBase : public IVeltoSocketReceiver {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        return ReceiverQueryInterface(iid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ReceiverAddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReceiverRelease(); }

protected:
    VeltoSocketReceiverBase() = default;
    ~VeltoSocketReceiverBase() = default;

    virtual HRESULT ReceiverQueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG ReceiverAddRef() = 0;
    virtual ULONG ReceiverRelease() = 0;
};

}  // namespace compat
}  // namespace veltoXT
}  // namespace qv
