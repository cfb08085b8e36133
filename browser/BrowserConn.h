// The browser's link to one service ("PROCESS" or "ZEZIRIVADI_BROWSER") of one process: sends
// one request at a time and blocks the browsing thread until the matching reply or the time-out.
//
// Threads: SetTarget, SendRequest and Disconnect run on the browsing thread. OnReceive and
// OnStateChange come from the client socket, on protocol library threads (and the 6 of Close on
// the closing thread), while the browsing thread waits on replyEvent_.
// Locks: lock_ guards expectedPath_ and the comparison with it. OnReceive takes lock_ and the
// browser's records lock one after the other, never both; no lock of ours is held while we call
// into the socket.
// Ownership: the browser holds a reference and one of the browser's connection references is
// held by every BrowserConn until it is destroyed; the socket holds the connection as its owner.
#pragma once

#include <atomic>
#include <cstdint>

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

class VeltoBrowser;

// Message types.
enum : std::uint8_t {
    kMsgListProcessManager = 12,
    kMsgListItemBrowser = 14,
    kMsgResolveProcess = 16,
    kMsgRecordList17 = 17,
    kMsgRecordList19 = 19,
    kMsgChangeNotice21 = 21,
    kMsgChangeNotice23 = 23,
    kMsgResolution = 25,
    kMsgVersionOffer = 253,
    kMsgVersionChoice = 254,
};

class BrowserConn final
    : public qv::vks::RefCountedImplementation<qv::veltoXT::compat::ISocketOwner, qv::vks::RefCountedThreadSafePolicy> {
public:
    // Takes one of the browser's connection references. timeoutMs 0 means no limit.
    BrowserConn(VeltoBrowser& browser, const wchar_t* service, std::uint32_t timeoutMs);

    // Points the connection at a process; the socket stays when the target is the same.
    void SetTarget(const qv::vks::StringBase<>& machine, const qv::vks::StringBase<>& process);
    // Sends one request and waits for its outcome, which reaches the browser's SetStatus.
    void SendRequest(std::uint8_t type, const wchar_t* path, const wchar_t* itemPath);
    // Closes and drops the socket.
    void Disconnect();

    // ISocketOwner.
    void OnReceive(const qv::veltoXT::compat::BufferView& data, qv::vks::Status& status) override;
    void OnStateChange(std::uint32_t state, const qv::vks::Status& stateStatus, qv::vks::Status& status) override;
    void OnNotify(std::uintptr_t value, qv::vks::Status& status) override;

    std::uint32_t TimeoutMs() const noexcept { return timeoutMs_; }
    std::uint8_t Version() const noexcept { return version_.load(); }

private:
    ~BrowserConn() override;

    bool SendAndWait(const std::uint8_t* message, std::uint32_t size);
    void HandleMessage(const std::uint8_t* data, std::uint32_t size);
    void HandleRecordList(qv::veltoXT::compat::WireReader& reader);
    void HandleResolution(qv::veltoXT::compat::WireReader& reader);
    // Under lock_: when echo equals the path in flight, the reply ends the request.
    void EndRequestIfAwaited(const qv::vks::StringBase<>& echo, std::int32_t status);

    qv::veltoXT::compat::ServiceAddress address_;
    qv::vks::RefPtr<qv::veltoXT::compat::ClientSocket> socket_;
    VeltoBrowser* browser_;
    qv::vks::osdep::Event replyEvent_;
    qv::vks::StringBase<> expectedPath_;
    std::atomic<std::int32_t> replyStatus_;  // written before replyEvent_ is set
    std::uint32_t timeoutMs_;
    qv::vks::osdep::CriticalSection lock_;
    std::atomic<std::uint8_t> needVersionOffer_;
    std::atomic<std::uint8_t> version_;  // record framing chosen by the service
};

}  // namespace skbrow
