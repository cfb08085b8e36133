// The browser's link to one service ("PROCESS" or "ZEZIRIVADI_BROWSER") of one process: sends
// one request at a time and blocks the browsing thread until the matching reply or the time-out.
//
// Threads: SetTarget, SendRequest and Disconnect run on the browsing thread. OnReceive and
// OnStateChange come from the client socket, on protocol library threads (and the 6 of Close on
// the closing thread), while the browsing thread waits on replyEvent_. The socket holds none of
// its locks while it calls us (except for the 6 and 7 of Close), so the client's change callback,
// made from OnReceive, may wait for a browse on another thread, even one that closes this
// connection's socket.
// Locks: lock_ guards what is awaited (awaiting_, expectedPath_, the resolution a reply brought)
// and the comparison with it. deliveryLock_ is held while a received message is handled (the
// owner's records lock and lock_ are taken inside it, one after the other, never together) and
// names the socket whose deliveries count; dropping a socket takes it, so a delivery of that
// socket under way ends first and any later one is refused. OnStateChange takes lock_ to end the
// wait in flight (the 6 of Close arrives under the socket's lock: socket lock, then lock_).
// Neither lock is held while we call into the socket or the owner's client callback.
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
    // Closes and drops the socket.
    void Disconnect();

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

    ~BrowserConn() override;

    // Makes the socket for the address, with a sink of its own.
    void MakeSocket();
    // Sends message and waits for what it awaits. False when the request cannot go on (not
    // sent, no reply in time, connection lost); outcome is the reason or the reply's status.
    bool SendAndWait(const std::uint8_t* message, std::uint32_t size, Awaiting awaiting, std::int32_t& outcome);
    // A change notice of the current socket goes to the owner, any other message is handled
    // under deliveryLock_; sink null: whichever socket.
    void Receive(const BrowserConnSink* sink, const qv::veltoXT::compat::BufferView& data);
    // Under deliveryLock_: sink null or the current socket's.
    bool Current(const BrowserConnSink* sink) const { return sink == nullptr || sink == sink_; }
    void HandleMessage(const std::uint8_t* data, std::uint32_t size);
    void HandleVersionChoice(qv::veltoXT::compat::WireReader& reader);
    void HandleRecordList(qv::veltoXT::compat::WireReader& reader);
    void HandleResolution(qv::veltoXT::compat::WireReader& reader);
    // Under lock_: when echo equals the path in flight, the reply ends the request, keeping the
    // resolution it carried (if any).
    void EndRequestIfAwaited(const qv::vks::StringBase<>& echo, std::int32_t status,
                             const ProcessResolution* resolution = nullptr);

    qv::veltoXT::compat::ServiceAddress address_;
    qv::vks::RefPtr<qv::veltoXT::compat::ClientSocket> socket_;
    bool reconnect_;  // browsing thread: a time-out dropped the socket of the current target
    IBrowserConnOwner* owner_;
    qv::vks::osdep::Event replyEvent_;
    Awaiting awaiting_;                      // under lock_
    qv::vks::StringBase<> expectedPath_;     // under lock_
    bool resolved_;                          // under lock_: the awaited reply brought resolution_
    ProcessResolution resolution_;           // under lock_
    std::atomic<std::int32_t> replyStatus_;  // written before replyEvent_ is set
    std::uint32_t timeoutMs_;
    qv::vks::osdep::CriticalSection lock_;
    qv::vks::osdep::CriticalSection deliveryLock_;
    const BrowserConnSink* sink_;  // under deliveryLock_: the current socket's owner; identity only
    std::atomic<std::uint8_t> needVersionOffer_;
    std::atomic<std::uint8_t> version_;  // record framing chosen by the service
};

}  // namespace skbrow
