#include "qv/veltoXT/compat/VeltoClientSocket.h"

#include <cstring>
#include <exception>

#include "qv/veltoXT/compat/ConnectionState.h"
#include "qv/veltoXT/compat/Protocol.h"
#include "qv/veltoXT/compat/ResultCodes.h"
#include "qv/veltoXT/compat/ScopedLeave.h"
#include "qv/vks/exception/ReportUnexpectedException.h"

#define QV_SOURCE "qv\\veltoXT\\compat\\VeltoClientSocket"

namespace qv {
namespace veltoXT {
namespace compat {

using qv::vks::RefPtr;
using qv::vks::Status;
using qv::vks::osdep::CriticalSectionGuard;
using qv::vks::osdep::IPAddress;

namespace {

constexpr std::uint32_t kNoTimeout = 0xFFFFFFFFu;

// A library code as a status: 0 and above are success.
void SetLibraryCode(Status& status, std::int32_t code)
{
    // The cast keeps the 32 bits: a library code of 0x8ABC0010 is negative as a signed number and
    // reaches SetFailure as 0x8ABC0010u.
    if (code < 0)
        status.SetFailure(static_cast<std::uint32_t>(code));
    else
        status.SetSuccess();
}

// The value was filled by a plain byte copy from the property, so copying it out again restores
// the stored order and no byte swap is needed.
IPAddress IPv4FromStoredBytes(std::uint32_t value)
{
    std::uint8_t bytes[4];
    std::memcpy(bytes, &value, sizeof bytes);
    return IPAddress(bytes, sizeof bytes, IPAddress::FamilyIPv4);
}

}  // namespace

VeltoClientSocket::VeltoClientSocket(ClientSocket& parent)
    : parent_(&parent),
      closed_(false)
{
}

VeltoClientSocket::~VeltoClientSocket() = default;

// The parent's mode picks the kind of library socket. On failure both pointers stay null, so
// Usable answers false and later operations report kCodeSocketClosed.
void VeltoClientSocket::Connect(Status& status)
{
    const ServiceAddress& address = parent_->Address();
    IVeltoSocketReceiver* receiver = this;
    std::int32_t code = 0;
    if (parent_->IsBlocking()) {
        IVeltoClientSocket* socket = nullptr;
        code = NewVeltoClientSocket(parent_->Context(), address.machine.c_str(), address.process.c_str(),
                                    address.service.c_str(), receiver, &socket);
        // The factory hands over a reference with the pointer; adopt takes that one instead of
        // adding another.
        if (code >= 0)
            socket_ = RefPtr<IVeltoClientSocket>::adopt(socket);
    } else {
        IVeltoClientSocketNoBlock* socket = nullptr;
        code = NewVeltoClientSocketNoBlock(parent_->Context(), address.machine.c_str(), address.process.c_str(),
                                           address.service.c_str(), receiver, &socket);
        if (code >= 0) {
            noBlockSocket_ = RefPtr<IVeltoClientSocketNoBlock>::adopt(socket);
            // Both members refer to the same object. Operations common to the two modes go through
            // socket_, while a null noBlockSocket_ marks the blocking mode and makes the
            // non-blocking calls answer kCodeWrongMode.
            socket_ = noBlockSocket_;
        }
    }
    SetLibraryCode(status, code);
}

// The parent is asked too, because it can be closed while this adapter still has its socket. The
// answer holds only as long as the lock is kept, so it has to be asked again after any step that
// may have closed the socket.
bool VeltoClientSocket::Usable() { return !closed_ && socket_ && !parent_->IsClosed(); }

bool VeltoClientSocket::Current() { return Usable() && parent_->IsCurrentAdapter(this); }

// ---- facade's side ---------------------------------------------------------------------------

void VeltoClientSocket::GetState(std::uint32_t&, Status&, std::uint32_t&, Status&) {}

std::uint16_t VeltoClientSocket::GetProtocol(Status& status)
{
    status.SetSuccess();
    return kProtocolLegacy;
}

bool VeltoClientSocket::ReadProperty(const wchar_t* name, void* value, std::uint32_t size, Status& status)
{
    CriticalSectionGuard guard(parent_->Lock());
    if (!Usable()) {
        status.SetFailure(kCodeSocketClosed);
        return false;
    }
    qv::vks::SharedBuffer buffer;
    // A value shorter than asked for counts as not delivered: nothing is read past the buffer.
    if (!socket_->GetProperty(name, buffer) || buffer.size() < size) {
        status.SetFailure(kCodeNotConnected);
        return false;
    }
    // Exactly size bytes are copied, 4 for an address and 2 for a port, and any further bytes of
    // the property are ignored. A 2-byte property read as an address has already failed above.
    std::memcpy(value, buffer.data(), size);
    status.SetSuccess();
    return true;
}

// Zero is returned on failure, so callers must look at status to tell a missing property from a
// stored zero.
std::uint32_t VeltoClientSocket::ReadIPv4(const wchar_t* name, Status& status)
{
    std::uint32_t value = 0;
    return ReadProperty(name, &value, sizeof value, status) ? value : 0;
}

std::uint16_t VeltoClientSocket::ReadPort(const wchar_t* name, Status& status)
{
    std::uint16_t value = 0;
    return ReadProperty(name, &value, sizeof value, status) ? value : 0;
}

std::uint32_t VeltoClientSocket::GetHostIPv4(Status& status) { return ReadIPv4(L"HOST_IP_ADDRESS", status); }

void VeltoClientSocket::GetHostAddress(IPAddress& address, Status& status)
{
    // On failure the caller's address keeps its former value.
    const std::uint32_t value = GetHostIPv4(status);
    if (status.Succeeded())
        address = IPv4FromStoredBytes(value);
}

std::uint16_t VeltoClientSocket::GetHostPort(Status& status) { return ReadPort(L"HOST_UDP_PORT", status); }

std::uint32_t VeltoClientSocket::GetPeerIPv4(Status& status) { return ReadIPv4(L"PEER_IP_ADDRESS", status); }

void VeltoClientSocket::GetPeerAddress(IPAddress& address, Status& status)
{
    const std::uint32_t value = GetPeerIPv4(status);
    if (status.Succeeded())
        address = IPv4FromStoredBytes(value);
}

std::uint16_t VeltoClientSocket::GetPeerPort(Status& status) { return ReadPort(L"PEER_UDP_PORT", status); }

RefPtr<ISocketOwner> VeltoClientSocket::GetOwner(Status& status)
{
    status.SetFailure(kCodeInvalidOperation);
    return nullptr;
}

void VeltoClientSocket::Close(Status& status)
{
    status.SetSuccess();
    RefPtr<IVeltoClientSocket> taken;
    {
        // Under the lock the first call marks the adapter closed and takes the socket; a later
        // call finds closed_ set and returns success. The library's Close runs after this block,
        // so a callback waiting for the guard taken here can enter, see that the adapter is not
        // usable and return.
        CriticalSectionGuard guard(parent_->Lock());
        if (closed_)
            return;
        closed_ = true;
        taken = std::move(socket_);
        noBlockSocket_.reset();
    }
    if (taken)
        taken->Close();
}

void VeltoClientSocket::WaitForConnection(std::uint32_t, Status&) {}

void VeltoClientSocket::SendWait(const BufferView&, bool, std::uint32_t, Status&) {}

void VeltoClientSocket::Send(const BufferView& data, bool, Status& status)
{
    CriticalSectionGuard guard(parent_->Lock());
    if (!Usable()) {
        status.SetFailure(kCodeSocketClosed);
        return;
    }
    RefPtr<IVeltoClientSocket> socket = socket_;
    std::int32_t code = 0;
    {
        // The send blocks; the library delivers messages and events meanwhile, so every level is
        // left (the facade's SendWait holds one too).
        ScopedLeaveAll unlocked(parent_->Lock());
        code = socket->Send(data.data, data.size, kNoTimeout);
    }
    SetLibraryCode(status, code);
}

void VeltoClientSocket::Flush(Status& status)
{
    CriticalSectionGuard guard(parent_->Lock());
    if (!Usable()) {
        status.SetFailure(kCodeSocketClosed);
        return;
    }
    socket_->Flush();
    status.SetSuccess();
}

// The lock stays held across the library call here, unlike in Send, because this call does not
// wait for the data to go out. A closed socket is reported before a wrong mode.
void VeltoClientSocket::SendNoBlock(const qv::vks::SharedBuffer& data, Status& status)
{
    CriticalSectionGuard guard(parent_->Lock());
    if (!Usable()) {
        status.SetFailure(kCodeSocketClosed);
        return;
    }
    if (!noBlockSocket_) {
        status.SetFailure(kCodeWrongMode);
        return;
    }
    SetLibraryCode(status, noBlockSocket_->SendNoBlock(data));
}

// count is left as it was when the socket is closed or in blocking mode.
void VeltoClientSocket::GetPendingBytes(std::uint32_t& count, Status& status)
{
    CriticalSectionGuard guard(parent_->Lock());
    if (!Usable()) {
        status.SetFailure(kCodeSocketClosed);
        return;
    }
    if (!noBlockSocket_) {
        status.SetFailure(kCodeWrongMode);
        return;
    }
    SetLibraryCode(status, noBlockSocket_->GetPendingBytes(count));
}

// ---- library's side --------------------------------------------------------------------------

HRESULT VeltoClientSocket::ReceiverQueryInterface(REFIID iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IVeltoSocketReceiver)) {
        *object = static_cast<IVeltoSocketReceiver*>(this);
        // The receiver shares the adapter's single reference count, so a reference the library
        // takes keeps the whole adapter alive, its parent reference included.
        Counted::AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG VeltoClientSocket::ReceiverAddRef() { return Counted::AddRef(); }

ULONG VeltoClientSocket::ReceiverRelease() { return Counted::Release(); }

// Both receiver callbacks hold the adapter (and through it the parent) until the parent's lock
// is left for good: the owner callback inside runs with that lock left, and a Close meanwhile may
// drop the parent's reference to this adapter.

void STDMETHODCALLTYPE VeltoClientSocket::OnMessage(const qv::vks::SharedBuffer& message)
{
    try {
        const RefPtr<IClientSocketNoBlock> self(this);
        CriticalSectionGuard guard(parent_->Lock());
        if (!Current())
            return;
        Status status = FailStatus();
        parent_->DeliverReceived(BufferView(message), status);
    } catch (const std::exception& e) {
        qv::vks::exception::ReportUnexpectedException(e, QV_SOURCE, __LINE__);
    }
}

void STDMETHODCALLTYPE VeltoClientSocket::OnEvent(std::int32_t event, std::int32_t code)
{
    if (event != kVeltoEventConnected && event != kVeltoEventLost)
        return;
    try {
        const RefPtr<IClientSocketNoBlock> self(this);
        CriticalSectionGuard guard(parent_->Lock());
        if (!Current())
            return;
        Status stateStatus;
        SetLibraryCode(stateStatus, code);
        Status scratch;
        parent_->ReportState(event == kVeltoEventConnected ? kStateConnected : kStateFailed, stateStatus, scratch);
        // The owner heard the report with the lock left: a Close or restart may have come since.
        if (!Current())
            return;
        if (event == kVeltoEventConnected) {
            parent_->SignalConnected();
        } else {
            parent_->ResetCycle();
            parent_->StartConnect();
        }
    } catch (const std::exception& e) {
        qv::vks::exception::ReportUnexpectedException(e, QV_SOURCE, __LINE__);
    }
}

void STDMETHODCALLTYPE VeltoClientSocket::OnNotify(std::int32_t) {}

}  // namespace compat
}  // namespace veltoXT
}  // namespace qv
