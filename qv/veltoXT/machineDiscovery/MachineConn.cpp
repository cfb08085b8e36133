#define QV_SOURCE "qv\\veltoXT\\machineDiscovery\\MachineConn"

#include "qv/veltoXT/machineDiscovery/MachineConn.h"

#include <exception>
#include <utility>

#include "qv/veltoXT/compat/ConnectionState.h"
#include "qv/veltoXT/compat/ResultCodes.h"
#include "qv/veltoXT/compat/ScopedLeave.h"
#include "qv/veltoXT/compat/ServiceAddress.h"
#include "qv/veltoXT/machineDiscovery/IMachineList.h"
#include "qv/veltoXT/machineDiscovery/MachineList.h"
#include "qv/vks/SharedBuffer.h"
#include "qv/vks/exception/Exception.h"
#include "qv/vks/exception/Raise.h"
#include "qv/vks/exception/ReportUnexpectedException.h"

namespace qv {
namespace veltoXT {
namespace machineDiscovery {

using compat::BufferView;
using qv::vks::RefPtr;
using qv::vks::SharedBuffer;
using qv::vks::Status;
using qv::vks::osdep::CriticalSectionGuard;

namespace {

constexpr std::uint8_t kVersionOffer[] = {0xFD, 0x04, 0x01, 0x02, 0x03, 0x04};
constexpr std::uint8_t kVersionChoice = 0xFE;
constexpr std::uint8_t kAskForRequest = 0x8F;
constexpr std::uint8_t kReplyCounted = 0x86;  // four unread bytes before the entries
constexpr std::uint8_t kReply = 0x87;
constexpr std::uint8_t kListPlain = 0x06;     // advertised machines without details
constexpr std::uint8_t kListDetailed = 0x08;  // advertised machines with their details
// Where the entries of a reply begin: after the type byte, and the u32 count of kReplyCounted.
constexpr std::size_t kReplyEntriesAt = 1;
constexpr std::size_t kReplyCountedEntriesAt = 5;

}  // namespace

// A timeout of 0 becomes 0xFFFFFFFF, which the wait takes as no limit; 5000 stays 5000.
MachineConn::MachineConn(std::uint32_t timeoutMs)
    : replyEvent_(false, false),
      timeoutMs_(timeoutMs == 0 ? 0xFFFFFFFFu : timeoutMs),
      queryFlags_(0),
      peerVersion_(0),
      peerKnown_(false),
      waiting_(false),
      offerPending_(false)
{
}

MachineConn::~MachineConn() = default;

void MachineConn::Connect(Status* statusArg)
{
    Status scratch;
    Status& status = statusArg ? *statusArg : scratch;

    compat::ServiceAddress address;
    address.machine = L"localhost";
    address.process = L"VeltoClassifieds";
    address.service = L"CLASSADS";
    address.address.clear();
    address.port = 0xFFFF;

    RefPtr<compat::ClientSocket> socket = compat::CreateClientSocket(address, nullptr, this, true, status);
    RefPtr<compat::ClientSocket> previous;
    bool sendOffer = false;
    {
        CriticalSectionGuard guard(lock_);
        previous = std::move(socket_);
        socket_ = socket;
        outcome_ = status;
        // Storing the socket and reading offerPending_ under one lock pairs with OnStateChange,
        // which under the same lock either finds the socket or sets the flag. So the offer for a
        // connection is sent by one side only, whichever comes second.
        sendOffer = offerPending_ && socket_;
        offerPending_ = false;
    }
    if (sendOffer)
        SendVersionOffer(*socket);
    // A socket left over from an earlier Connect would keep this connection alive: close it.
    if (previous) {
        Status ignored = compat::FailStatus();
        previous->Close(ignored);
    }
}

void MachineConn::SendVersionOffer(compat::ClientSocket& socket)
{
    SharedBuffer offer;
    offer.append(kVersionOffer, sizeof kVersionOffer);
    Status ignored = compat::FailStatus();
    socket.Send(BufferView(offer), false, ignored);
}

void MachineConn::Query(std::uint32_t queryFlags, Status* statusArg)
{
    Status scratch;
    Status& status = statusArg ? *statusArg : scratch;
    CriticalSectionGuard guard(lock_);
    // The event can still be set from a failure reported between queries; without the reset
    // Collect would return on that old signal. All of the query's state is prepared before the
    // request leaves, because the reply can arrive on another thread while the send is still
    // running.
    replyEvent_.Reset();
    outcome_.SetSuccess();
    received_.clear();
    waiting_ = true;
    queryFlags_ = queryFlags;
    // With no version chosen yet nothing is sent and status is left as it came.
    if (peerKnown_)
        SendRequest(status);
}

void MachineConn::SendRequest(Status& status)
{
    const std::uint8_t code = (queryFlags_ & kQueryDetails) != 0 ? kListDetailed : kListPlain;
    SharedBuffer request;
    request.append(&code, 1);
    RefPtr<compat::ClientSocket> socket = socket_;
    if (socket) {
        compat::ScopedLeave unlocked(lock_);
        socket->Send(BufferView(request), false, status);
    } else {
        status.SetFailure(compat::kCodeNotConnected);
    }
    if (status.Failed()) {
        outcome_ = status;
        received_.clear();
        waiting_ = false;
        replyEvent_.Set();
    }
}

void MachineConn::Collect(MachineList* list, Status* statusArg)
{
    Status scratch;
    Status& status = statusArg ? *statusArg : scratch;
    const bool ended = replyEvent_.Wait(timeoutMs_);

    ReceivedMachines machines;
    {
        CriticalSectionGuard guard(lock_);
        waiting_ = false;
        if (!ended) {
            status.SetFailure(compat::kCodeTimedOut);
            return;
        }
        status = outcome_;
        machines.swap(received_);
    }
    // Handed over without lock_: the list takes its own lock (already held by this thread).
    if (status.Succeeded() && list)
        list->AddMachines(machines);
}

// The socket is moved out under lock_ and closed after it is released. A second call finds no
// socket and does nothing more. Forgetting the peer's version means that a later query has to wait
// for a new choice.
void MachineConn::Close()
{
    RefPtr<compat::ClientSocket> socket;
    {
        CriticalSectionGuard guard(lock_);
        waiting_ = false;
        received_.clear();
        peerKnown_ = false;
        socket = std::move(socket_);
    }
    if (socket) {
        Status ignored = compat::FailStatus();
        socket->Close(ignored);
    }
}

void MachineConn::HandleReply(const BufferView& data, std::size_t first)
{
    // ParseReply writes outcome_ only on failure, so the success set by Query stands for a good
    // reply. A reply that fails to parse ends the query as well.
    ParseReply(data.data, data.size, first, peerVersion_, received_, outcome_);
    waiting_ = false;
    replyEvent_.Set();
}

void MachineConn::OnReceive(const BufferView& data, Status& status)
{
    status.SetSuccess();
    // A malformed message from the service is reported here and goes no further: it must not
    // travel into the socket layer or a protocol library's thread.
    try {
        if (data.size == 0 || data.data == nullptr)
            QV_RAISE(qv::vks::exception::DeserializationError());
        switch (data.data[0]) {
        case kVersionChoice: {
            if (data.size < 3)
                QV_RAISE(qv::vks::exception::DeserializationError());
            CriticalSectionGuard guard(lock_);
            peerVersion_ = data.data[2];
            peerKnown_ = true;
            if (waiting_) {
                Status ignored = compat::FailStatus();
                SendRequest(ignored);
            }
            break;
        }
        case kAskForRequest: {
            CriticalSectionGuard guard(lock_);
            Status ignored = compat::FailStatus();
            SendRequest(ignored);
            break;
        }
        case kReplyCounted:
        case kReply: {
            CriticalSectionGuard guard(lock_);
            if (waiting_)
                HandleReply(data, data.data[0] == kReplyCounted ? kReplyCountedEntriesAt : kReplyEntriesAt);
            break;
        }
        default:
            break;
        }
    } catch (const std::exception& e) {
        status.SetFailure(Status::FailureCode(qv::vks::exception::ReportUnexpectedException(e, QV_SOURCE, __LINE__)));
    }
}

void MachineConn::OnStateChange(std::uint32_t state, const Status& stateStatus, Status& status)
{
    status.SetSuccess();
    try {
        if (state == compat::kStateConnected) {
            RefPtr<compat::ClientSocket> socket;
            {
                CriticalSectionGuard guard(lock_);
                socket = socket_;
                if (!socket)
                    offerPending_ = true;
            }
            if (socket)
                SendVersionOffer(*socket);
        } else if (state == compat::kStateFailed) {
            CriticalSectionGuard guard(lock_);
            outcome_ = stateStatus;
            received_.clear();
            peerKnown_ = false;
            waiting_ = false;
            offerPending_ = false;
            replyEvent_.Set();
        }
    } catch (const std::exception& e) {
        status.SetFailure(Status::FailureCode(qv::vks::exception::ReportUnexpectedException(e, QV_SOURCE, __LINE__)));
    }
}

void MachineConn::OnNotify(std::uintptr_t, Status& status) { status.SetSuccess(); }

}  // namespace machineDiscovery
}  // namespace veltoXT
}  // namespace qv
