// The browser's link to one service ("PROCESS" or "ZEZIRIVADI_BROWSER") of one process: sends
// one request at a time and blocks the browsing thread until the matching reply or the time-out.
//
// Threads: SetTarget, SendRequest and Disconnect run on the browsing thread; Abort on the owner's
// releasing thread, possibly while a request runs. OnReceive and OnStateChange come from the
// client socket, on protocol library threads (and the 6 of Close on the closing thread), while
// the browsing thread waits on replyEvent_. The socket holds none of its locks while it calls us
// (except for the 6 and 7 of Close), so the client's change callback, made from OnReceive, may
// wait for a browse on another thread, even one that closes this connection's socket.
// Locks: lock_ guards what is awaited (awaiting_, expectedPath_, whether a list is awaited and was
// cut, the resolution a reply brought) and the comparison with it. deliveryLock_ is held while a
// received message is handled (the owner's records lock and lock_ are taken inside it, one
// after the other, never together) and names the socket whose deliveries count; dropping a socket
// takes it, so a delivery of that socket under way ends first and any later one is refused. A
// delivery decides under lock_ whether a reply belongs to the request in flight and hands its
// records to the owner after releasing lock_; the browsing thread takes deliveryLock_ once its wait
// is over, so that such a delivery has ended before the request returns (see SendAndWait).
// OnStateChange takes lock_ to end the wait in flight (the 6 of Close arrives under the socket's
// lock: socket lock, then lock_). socketLock_ guards socket_ between the browsing thread and
// Abort; a leaf, held only to copy or swap the reference. None of the three is held while we call
// into the socket or the owner's client callback, nor while a release assertion reports.
// Ownership: the browser holds a reference and one of the owner's connection references is held
// by every BrowserConn until it is destroyed; each socket holds, as its owner, a BrowserConnSink
// that holds the connection.
#pragma once

#include <atomic>
#include <cstdint>

#include "browser/IBrowserConnOwner.h"
#include "browser/ProcessResolution.h"
#include "browser/ServiceMessageType.h"
#include "qv/veltoXT/compat/ClientSocket.h"
#include "qv/veltoXT/compat/ISocketOwner.h"
#include "qv/veltoXT/compat/ServiceAddress.h"
#include "qv/vks/RefCountedImplementation.h"
#include "qv/vks/RefPtr.h"
#include "qv/vks/StringBase.h"
#include "qv/vks/osdep/CriticalSection.h"
#include "qv/vks/osdep/Event.h"

namespace qv {
namespace veltoXT {
namespace compat {
class WireReader;
}  // namespace compat
}  // namespace veltoXT
}  // namespace qv

namespace skbrow {

class BrowserConnSink;

class BrowserConn final
    : public qv::vks::RefCountedImplementation<qv::veltoXT::compat::ISocketOwner, qv::vks::RefCountedThreadSafePolicy> {
public:
    // Takes one of the owner's connection references. timeoutMs 0 means no limit.
    BrowserConn(IBrowserConnOwner& owner, const wchar_t* service, std::uint32_t timeoutMs);

    // Points the connection at a process; the socket stays when the target is the same (after a
    // time-out dropped it, the next request makes a new one).
    void SetTarget(const qv::vks::StringBase<>& machine, const qv::vks::StringBase<>& process);
    // Sends one request (itemPath only with a list through the item browser) and waits for it;
    // answers its outcome: the reply's status, or why there was none (not sent, no reply in
    // time, connection lost). A time-out drops the socket: whatever it still brings reaches no later
    // request.
    std::int32_t SendRequest(std::uint8_t type, const wchar_t* path, const wchar_t* itemPath);
    // Sends a process resolution for path and waits for it; the outcome carries where the
    // awaited reply points, when it named a machine, a process and a service.
    ResolveOutcome ResolveProcess(const wchar_t* path);
    // Marks a request of type for path as in flight without sending it, as SendRequest does
    // before it sends: the replies then handed to OnReceive count for it. For a driver that plays
    // the service itself; nobody waits.
    void AwaitReply(std::uint8_t type, const wchar_t* path);
    // Closes and drops the socket.
    void Disconnect();
    // From any thread, for the owner's last Release: closes and drops the socket, ends a request
    // under way with E_ABORT and refuses every later one with E_ABORT, making no socket again.
    void Abort();

    // ISocketOwner. OnReceive handles the message whichever socket it came from.
    void OnReceive(const qv::veltoXT::compat::BufferView& data, qv::vks::Status& status) override;
    void OnStateChange(std::uint32_t state, const qv::vks::Status& stateStatus, qv::vks::Status& status) override;
    void OnNotify(std::uintptr_t value, qv::vks::Status& status) override;
    // A message delivered by the socket of sink: refused unless that is the current socket.
    void ReceiveFrom(const BrowserConnSink* sink, const qv::veltoXT::compat::BufferView& data, qv::vks::Status& status);

    std::uint32_t TimeoutMs() const noexcept { return timeoutMs_; }
    std::uint8_t Version() const noexcept { return version_.load(); }

private:
    // What the browsing thread waits for: only that ends the wait.
    enum class Awaiting : std::uint8_t { Nothing, VersionChoice, Reply };
    // What a record list is to the request in flight: nothing (dropped), its last or only reply,
    // one of its earlier chunks (echoing the empty path), or the reply to a resolution, whose
    // status counts but whose records nobody awaits.
    enum class ListPart : std::uint8_t { None, Last, Continuation, StatusOnly };

    ~BrowserConn() override;

    // Makes the socket for the address, with a sink of its own; none once aborted.
    void MakeSocket();
    // The socket with a reference added, so that it outlives an Abort during the call; none
    // before a target was reached, after a time-out dropped it, or once aborted.
    qv::vks::RefPtr<qv::veltoXT::compat::ClientSocket> CurrentSocket();
    // Closes and drops socket, and refuses what it still delivers.
    void CloseSocket(qv::vks::RefPtr<qv::veltoXT::compat::ClientSocket> socket);
    // Under lock_: the wait starts afresh for what is awaited.
    void StartWait(Awaiting awaiting);
    // Sends message and waits for what StartWait named. False when the request cannot go on (not
    // sent, no reply in time, connection lost or of no further use); outcome is the reason or the
    // reply's status.
    bool SendAndWait(const std::uint8_t* message, std::uint32_t size, std::int32_t& outcome);
    // Takes deliveryLock_: the current socket's service chose a framing we cannot read.
    bool FramingRefused();
    // A change notice of the current socket goes to the owner, any other message is handled
    // under deliveryLock_; sink null: whichever socket.
    void Receive(const BrowserConnSink* sink, const qv::veltoXT::compat::BufferView& data);
    // Under deliveryLock_: sink null or the current socket's.
    bool Current(const BrowserConnSink* sink) const { return sink == nullptr || sink == sink_; }
    // The handlers run under deliveryLock_. Each answers true when it dropped a reply that no
    // request awaits and is the first of its socket to do so (to be reported once the lock is
    // released).
    bool HandleMessage(const std::uint8_t* data, std::uint32_t size);
    bool HandleVersionChoice(qv::veltoXT::compat::WireReader& reader);
    bool HandleRecordList(qv::veltoXT::compat::WireReader& reader);
    bool HandleResolution(qv::veltoXT::compat::WireReader& reader);
    // Takes lock_: what a record list that echoes echo is to the request in flight.
    ListPart ClaimList(const qv::vks::StringBase<>& echo);
    // The records of a list the request in flight awaits, handed to the owner; true when the list
    // was cut short.
    bool AppendListRecords(qv::veltoXT::compat::WireReader& reader);
    // Takes lock_: a chunk of the list in flight was cut short, so the list ends as cut.
    void MarkListCut();
    // Takes lock_: when echo equals the path in flight, the reply ends the request, keeping the
    // resolution it carried (if any), and answers true.
    bool EndRequestIfAwaited(const qv::vks::StringBase<>& echo, std::int32_t status,
                             const ProcessResolution* resolution = nullptr);
    // Under deliveryLock_: a reply was dropped; true for the first of the current socket.
    bool NoteDropped();

    qv::veltoXT::compat::ServiceAddress address_;
    qv::vks::RefPtr<qv::veltoXT::compat::ClientSocket> socket_;  // under socketLock_
    qv::vks::osdep::CriticalSection socketLock_;
    std::atomic<bool> aborted_;  // set by Abort before it takes the socket, never cleared
    bool reconnect_;             // browsing thread: a time-out dropped the socket of the current target
    IBrowserConnOwner* owner_;
    qv::vks::osdep::Event replyEvent_;
    Awaiting awaiting_;  // under lock_
    // Under lock_: replyEvent_ is known not to be signalled, so a wait starts without a Reset.
    // Each Set ends what is awaited under lock_, so one wait sees at most one Set.
    bool replyEventClear_;
    qv::vks::StringBase<> expectedPath_;     // under lock_
    bool awaitingList_;                      // under lock_: the request in flight is a list (12, 14)
    bool listCut_;                           // under lock_: a chunk of the list in flight was cut
    bool resolved_;                          // under lock_: the awaited reply brought resolution_
    ProcessResolution resolution_;           // under lock_
    std::atomic<std::int32_t> replyStatus_;  // written before replyEvent_ is set
    std::uint32_t timeoutMs_;
    qv::vks::osdep::CriticalSection lock_;
    qv::vks::osdep::CriticalSection deliveryLock_;
    const BrowserConnSink* sink_;  // under deliveryLock_: the current socket's owner; identity only
    bool framingRefused_;          // under deliveryLock_: the current socket's service chose 0 or 3..255
    bool dropReported_;            // under deliveryLock_: the current socket's first dropped reply was reported
    std::atomic<std::uint8_t> needVersionOffer_;
    std::atomic<std::uint8_t> version_;  // record framing chosen by the service
};

}  // namespace skbrow
