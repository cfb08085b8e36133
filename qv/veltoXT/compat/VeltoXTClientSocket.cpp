#include "qv/veltoXT/compat/VeltoXTClientSocket.h"

#include <exception>

#include "qv/veltoXT/compat/ClientSocketManager.h"
#include "qv/veltoXT/compat/CompatLock.h"
#include "qv/veltoXT/compat/ConnectionState.h"
#include "qv/veltoXT/compat/Protocol.h"
#include "qv/veltoXT/compat/ResultCodes.h"
#include "qv/veltoXT/compat/ScopedLeave.h"
#include "qv/vks/VarData.h"
#include "qv/vks/exception/ReportUnexpectedException.h"

#define QV_SOURCE "qv\\veltoXT\\compat\\VeltoXTClientSocket"

namespace qv {
namespace veltoXT {
namespace compat {

using qv::vks::RefPtr;
using qv::vks::Status;
using qv::vks::osdep::CriticalSectionGuard;
using qv::vks::osdep::IPAddress;

namespace {

// Releases a property value however its reading ends.
class VarDataGuard {
public:
    explicit VarDataGuard(qv::vks::VarData& value) noexcept
        : value_(value)
    {
    }
    ~VarDataGuard() { value_.release(); }
    VarDataGuard(const VarDataGuard&) = delete;
    VarDataGuard& operator=(const VarDataGuard&) = delete;

private:
    qv::vks::VarData& value_;
};

}  // namespace

// ownerAdapter_ merely stores this object's address, so handing it out before construction ends
// reads no unset field. Until Connect, xtSocket_ is null and Usable answers false.
VeltoXTClientSocket::VeltoXTClientSocket(ClientSocket& parent)
    : parent_(&parent),
      ownerAdapter_(*this),
      connected_(false),
      closed_(false)
{
}

VeltoXTClientSocket::~VeltoXTClientSocket() = default;

void VeltoXTClientSocket::Connect(Status& status)
{
    // The socket's manager may be gone (a socket of an earlier manager): its interface is read
    // only while it is the live singleton. CompatLock after the parent's lock, as the order allows.
    RefPtr<IVeltoXT4> xt;
    {
        CriticalSectionGuard compat(CompatLock());
        if (ClientSocketManager::IsLive(parent_->Manager()))
            xt = parent_->Manager()->XT();
    }
    // Null when the manager is not the live one or has no XT interface. Otherwise this reference
    // keeps the interface alive for the call below, made after CompatLock is left.
    if (!xt) {
        status.SetFailure(kCodeNotConnected);
        return;
    }
    // The library's references to ownerAdapter_ count on this object. If no socket comes back,
    // xtSocket_ is null and later reads and sends fail with kCodeSocketClosed.
    RefPtr<IXTSocket> socket(xt->CreateSocket(parent_->Address(), true, parent_->Context(), &ownerAdapter_, status));
    xtSocket_ = std::move(socket);
}

// The answer holds only while the parent's lock is kept, so callers test and act within one guard
// and test again after anything that may close the socket.
bool VeltoXTClientSocket::Usable() { return !closed_ && xtSocket_ && !parent_->IsClosed(); }

bool VeltoXTClientSocket::Current() { return Usable() && parent_->IsCurrentAdapter(this); }

// ---- facade's side ---------------------------------------------------------------------------

void VeltoXTClientSocket::GetState(std::uint32_t&, Status&, std::uint32_t&, Status&) {}

std::uint16_t VeltoXTClientSocket::GetProtocol(Status& status)
{
    status.SetSuccess();
    return kProtocolXT;
}

void VeltoXTClientSocket::ReadAddress(std::uint32_t id, IPAddress& address, Status& status)
{
    CriticalSectionGuard guard(parent_->Lock());
    if (!Usable()) {
        status.SetFailure(kCodeSocketClosed);
        return;
    }
    qv::vks::VarData value;
    // Declared after value, so it is destroyed first and releases while value still exists, on the
    // early return and when toString throws alike.
    VarDataGuard release(value);
    xtSocket_->GetProperty(value, id, status);
    if (status.Failed())
        return;
    // A value that is not a string raises TypeErrorException to the caller.
    if (!address.parse(value.toString()))
        status.SetFailure(kCodeXTBadAddress);
}

std::uint16_t VeltoXTClientSocket::ReadPort(std::uint32_t id, Status& status)
{
    CriticalSectionGuard guard(parent_->Lock());
    if (!Usable()) {
        status.SetFailure(kCodeSocketClosed);
        return 0;
    }
    qv::vks::VarData value;
    VarDataGuard release(value);
    xtSocket_->GetProperty(value, id, status);
    if (status.Failed())
        return 0;
    // Just the low 16 bits are kept: 65616 (0x10050) gives 80.
    return static_cast<std::uint16_t>(value.toInteger() & 0xFFFF);
}

// Takes the status of the preceding read, so callers chain the two without a check between: a
// failed read keeps its own code. The conversion works in place, hence the copy.
std::uint32_t VeltoXTClientSocket::ToIPv4(const IPAddress& read, Status& status)
{
    if (status.Failed())
        return 0;
    IPAddress address = read;
    if (!address.normaliseToIPv4()) {
        status.SetFailure(kCodeInvalidOperation);
        return 0;
    }
    return address.toIPv4();
}

std::uint32_t VeltoXTClientSocket::GetHostIPv4(Status& status)
{
    IPAddress address;
    GetHostAddress(address, status);
    return ToIPv4(address, status);
}

void VeltoXTClientSocket::GetHostAddress(IPAddress& address, Status& status)
{
    ReadAddress(kXTPropertyHostAddress, address, status);
}

std::uint16_t VeltoXTClientSocket::GetHostPort(Status& status) { return ReadPort(kXTPropertyHostPort, status); }

std::uint32_t VeltoXTClientSocket::GetPeerIPv4(Status& status)
{
    IPAddress address;
    GetPeerAddress(address, status);
    return ToIPv4(address, status);
}

void VeltoXTClientSocket::GetPeerAddress(IPAddress& address, Status& status)
{
    ReadAddress(kXTPropertyPeerAddress, address, status);
}

std::uint16_t VeltoXTClientSocket::GetPeerPort(Status& status) { return ReadPort(kXTPropertyPeerPort, status); }

RefPtr<ISocketOwner> VeltoXTClientSocket::GetOwner(Status& status)
{
    status.SetFailure(kCodeInvalidOperation);
    return nullptr;
}

void VeltoXTClientSocket::Close(Status& status)
{
    status.SetSuccess();
    // Declared outside the guarded block, so the library's Close and the release of this reference
    // both follow the guard. Of two racing calls, one takes the socket and the other returns
    // success.
    RefPtr<IXTSocket> taken;
    {
        CriticalSectionGuard guard(parent_->Lock());
        if (closed_)
            return;
        closed_ = true;
        taken = std::move(xtSocket_);
    }
    if (taken)
        taken->Close(status);
}

void VeltoXTClientSocket::WaitForConnection(std::uint32_t, Status&) {}

void VeltoXTClientSocket::SendWait(const BufferView&, bool, std::uint32_t, Status&) {}

void VeltoXTClientSocket::Send(const BufferView& data, bool, Status& status)
{
    CriticalSectionGuard guard(parent_->Lock());
    if (!Usable()) {
        status.SetFailure(kCodeSocketClosed);
        return;
    }
    xtSocket_->Send(kXTServiceMessageType, 0, data, false, 0, status);
    if (HasCode(status, kCodeXTWouldBlock))
        xtSocket_->Send(kXTServiceMessageType, 0, data, true, 0, status);
}

void VeltoXTClientSocket::Flush(Status& status)
{
    CriticalSectionGuard guard(parent_->Lock());
    if (!Usable()) {
        status.SetFailure(kCodeSocketClosed);
        return;
    }
    xtSocket_->Flush(0, status);
}

void VeltoXTClientSocket::SendNoBlock(const qv::vks::SharedBuffer& data, Status& status)
{
    CriticalSectionGuard guard(parent_->Lock());
    if (!Usable()) {
        status.SetFailure(kCodeSocketClosed);
        return;
    }
    if (!connected_) {
        parent_->SetPendingBuffer(data);
        status.SetSuccess();
        return;
    }
    xtSocket_->Send(kXTServiceMessageType, 0, BufferView(data), false, 0, status);
    if (HasCode(status, kCodeXTWouldBlock)) {
        // Parked with the parent, which offers it again when asked for its pending bytes.
        parent_->SetPendingBuffer(data);
        status.SetSuccess();
    }
}

void VeltoXTClientSocket::GetPendingBytes(std::uint32_t& count, Status& status)
{
    CriticalSectionGuard guard(parent_->Lock());
    if (!Usable()) {
        status.SetFailure(kCodeSocketClosed);
        return;
    }
    count = 0;
    status.SetSuccess();
}

// ---- library's side --------------------------------------------------------------------------

void VeltoXTClientSocket::OnXTMessage(std::uint8_t type, std::uintptr_t, const BufferView& data, Status& status)
{
    if (type != kXTServiceMessageType) {
        status.SetFailure(kCodeXTBadMessageType);
        return;
    }
    status.SetSuccess();
    // Both library callbacks hold the adapter (and through it the parent) until the parent's lock
    // is left for good: the owner callback inside runs with that lock left, and a Close meanwhile
    // may drop the parent's reference to this adapter.
    try {
        const RefPtr<IClientSocketNoBlock> self(this);
        CriticalSectionGuard guard(parent_->Lock());
        if (Current())
            parent_->DeliverReceived(data, status);
    } catch (const std::exception& e) {
        status.SetFailure(Status::FailureCode(qv::vks::exception::ReportUnexpectedException(e, QV_SOURCE, __LINE__)));
    }
}

void VeltoXTClientSocket::OnXTStateChange(std::uint32_t state, const Status& stateStatus, Status& status)
{
    status.SetSuccess();
    if (state != kStateConnected && state != kStateFailed)
        return;
    try {
        const RefPtr<IClientSocketNoBlock> self(this);
        CriticalSectionGuard guard(parent_->Lock());
        if (!Current())
            return;
        Status reported = stateStatus;
        if (HasCode(reported, kCodeXTNotConnected))
            reported.SetFailure(kCodeNotConnected);
        Status scratch;
        parent_->ReportState(state, reported, scratch);
        // The owner heard the report with the lock left: a Close or restart may have come since.
        if (!Current())
            return;
        if (state == kStateConnected) {
            connected_ = true;
            parent_->SignalConnected();
        } else {
            connected_ = false;
            parent_->ResetCycle();
            parent_->StartConnect();
        }
    } catch (const std::exception& e) {
        qv::vks::exception::ReportUnexpectedException(e, QV_SOURCE, __LINE__);
    }
}

}  // namespace compat
}  // namespace veltoXT
}  // namespace qv
