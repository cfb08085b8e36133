#include "platform/qvvxtcor/XTCore.h"

#include "platform/qvvxtcor/XTDirectoryConnections.h"
#include "platform/qvvxtcor/XTResultCodes.h"
#include "platform/qvvxtcor/XTServiceQuery.h"
#include "platform/qvvxtcor/XTSocket.h"
#include "platform/qvvxtcor/XTText.h"

#include <new>

namespace qvvxtcor {

XTCore& XTCore::Instance()
{
    // A function-local static is initialised once even when several threads make the first call
    // together.
    static XTCore* core = new XTCore();  // never destroyed: a client may hold it until unload
    return *core;
}

uint32_t XTCore::Release()
{
    const uint32_t left = --refs_;
    if (left == 1)
        XTDirectoryConnections().CloseAll();
    return left;
}

qv::veltoXT::IXTSocket* XTCore::CreateSocket(const qv::veltoXT::compat::ServiceAddress& address, bool /*flag*/,
                                             IUnknown* /*context*/, qv::veltoXT::ISocketOwner* owner,
                                             qv::vks::Status& status)
{
    return XTSocket::Create(address, owner, status);
}

qv::veltoXT::IXTServiceQuery* XTCore::CreateServiceQuery(const qv::vks::StringBase<>& machine, qv::vks::Status& status)
{
    // Converting the name allocates before Create is entered, so running out of memory there must
    // be caught here as well.
    try {
        return XTServiceQuery::Create(Wide(machine), status);
    } catch (const std::bad_alloc&) {
        status.SetFailure(kOutOfMemory);
        return nullptr;
    }
}

// The reserved slots always report kNotImplemented, so a call to one fails visibly.
void XTCore::Reserved2(qv::vks::Status& status) { status.SetFailure(kNotImplemented); }
void XTCore::Reserved3(qv::vks::Status& status) { status.SetFailure(kNotImplemented); }
void XTCore::Reserved4(qv::vks::Status& status) { status.SetFailure(kNotImplemented); }
void XTCore::Reserved5(qv::vks::Status& status) { status.SetFailure(kNotImplemented); }
void XTCore::Reserved6(qv::vks::Status& status) { status.SetFailure(kNotImplemented); }
void XTCore::Reserved7(qv::vks::Status& status) { status.SetFailure(kNotImplemented); }

}  // namespace qvvxtcor
