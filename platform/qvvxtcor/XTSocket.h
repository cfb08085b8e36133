// One XT connection to a service (docs/xt-protocol.md), the socket object of IVeltoXT4's slot 8.
//
// Threads: a short-lived connecting thread connects and does the handshake, reports state 5 and
// hands the socket to the library's I/O loop (platform/transport/IoLoop.h). From then on OnIo, on
// one of the loop's delivery threads and never two at once, reads, writes what non-blocking sends
// left queued, and makes the owner calls: the messages, then state 6 when the connection is lost
// (not after Close). An idle connection holds no thread. A send writes on the caller's thread
// whenever no other writer is busy, so a message goes out without a thread hop; a blocking send
// never waits for the loop (which may be inside an owner call).
//
// Lock: mutex_ guards the fields marked below; it is never held across a socket call that can
// wait, nor across an owner call; it is taken before the loop's lock. The write token (writing_)
// gives one thread at a time the right to write from the head of the queue without the lock.
//
// Lifetime: the connecting thread, then the loop's registration, hold a reference on this object,
// and one on the owner until the connection ends; Close makes it end soon. An owner call already
// running when Close returns may still finish.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "platform/qvvxtcor/ScopedEventHandle.h"
#include "platform/qvvxtcor/ScopedSocketHandle.h"
#include "platform/qvvxtcor/wire/XTFrame.h"
#include "platform/qvvxtcor/HandedOutCount.h"
#include "platform/transport/IoHandler.h"
#include "platform/transport/IoLoop.h"
#include "platform/transport/TcpSocket.h"
#include "qv/veltoXT/compat/XTCoreLibrary.h"

namespace qvvxtcor {

class XTSocket final : public qv::veltoXT::IXTSocket, private transport::IoHandler {
public:
    // Bytes a non-blocking send may find queued before it is refused with 0x8ABC5004.
    static constexpr std::size_t kQueueLimit = 256 * 1024;

    // A socket connecting to the address and port of address, reporting to owner. Null with a
    // failure status when there is no IPv4 address and port or no thread can start. The object
    // carries no reference for the caller.
    static XTSocket* Create(const qv::veltoXT::compat::ServiceAddress& address, qv::veltoXT::ISocketOwner* owner,
                            qv::vks::Status& status);

    uint32_t AddRef() override { return refs_.AddRef(); }
    uint32_t Release() override;
    void Send(std::uint8_t type, std::uintptr_t value, const qv::veltoXT::compat::BufferView& data, bool block,
              std::uint32_t flags, qv::vks::Status& status) override;
    void Reserved3(qv::vks::Status& status) override;
    void GetProperty(qv::vks::VarData& value, std::uint32_t id, qv::vks::Status& status) override;
    void Reserved5(qv::vks::Status& status) override;
    void Reserved6(qv::vks::Status& status) override;
    void Reserved7(qv::vks::Status& status) override;
    void Flush(std::uint32_t flags, qv::vks::Status& status) override;
    void Close(qv::vks::Status& status) override;

private:
    enum class Phase { Connecting, Connected, Lost };

    XTSocket(transport::Endpoint peer, std::string process, std::string service, qv::veltoXT::ISocketOwner* owner);
    ~XTSocket();

    using Clock = std::chrono::steady_clock;

    void Run();
    // Connects and completes the handshake before the map's time-out; kSuccess once Connected.
    std::uint32_t Connect();
    // Hands the connected socket to the I/O loop.
    std::uint32_t Attach();
    void OnIo(const transport::IoEvent& event) noexcept override;
    // Ends the connection: state 6 unless closed, the owner let go.
    void End(std::uint32_t code);
    // mutex_ held: a turn of OnIo soon (on the loop), or the connecting thread woken.
    void WakeLocked();
    // Creates the socket and starts a non-blocking TCP connect to peer_.
    std::uint32_t StartConnect();
    std::uint32_t AwaitTcpConnection(Clock::time_point deadline);
    // Sends the preface and the Hello.
    std::uint32_t SendHello(Clock::time_point deadline);
    // Waits for the service's Accept or Reject.
    std::uint32_t AwaitAnswer(Clock::time_point deadline);
    // Records the endpoints and enters Connected.
    void EnterConnected();
    // Connecting: waits for the socket's network events or the wake event; false on time-out.
    bool WaitEvents(std::uint32_t timeoutMs);
    // Reads what has arrived into reader_, up to kReadBudget bytes (more: some may be left);
    // kSuccess, or why the stream ended. A frame header that cannot come in this phase
    // (connected: a user's message; before: the handshake's answer) ends it with kProtocolError
    // as soon as it is in.
    std::uint32_t ReadAvailable(bool& ended, bool connected, bool& more);
    std::uint32_t Deliver();
    // With the write token held and without the lock: writes from the queue's head until it is
    // empty or written_ reaches target; when wait is false, only what TCP takes at once.
    std::uint32_t WriteQueued(bool wait, std::uint64_t target);
    // Takes the token (lock held), writes, gives it back; wakes the I/O loop for leftovers.
    std::uint32_t WriteWithToken(std::unique_lock<std::mutex>& lock, bool wait, std::uint64_t target,
                                 bool wakeForLeftovers);
    // Waits (lock held) until the token is free; the code that forbids writing, or kSuccess.
    std::uint32_t TakeToken(std::unique_lock<std::mutex>& lock);
    void ReportState(std::uint32_t state, std::uint32_t code);

    HandedOutCount refs_;
    const transport::Endpoint peer_;
    const std::string process_;
    const std::string service_;
    qv::veltoXT::ISocketOwner* owner_;  // one reference, used by the connecting thread, then OnIo only
    ScopedSocketHandle socket_;         // set by the connecting thread before Connected; closed after the token is free
    // Connecting only, closed once the loop serves the socket (under mutex_):
    ScopedEventHandle netEvent_;   // the socket's network events
    ScopedEventHandle wakeEvent_;  // auto reset: close
    wire::XTFrameReader reader_;   // the connecting thread, then OnIo only
    std::atomic<bool> closed_{false};

    std::mutex mutex_;
    std::condition_variable changed_;
    // Guarded by mutex_:
    Phase phase_ = Phase::Connecting;
    std::uint32_t writeFailure_ = 0;
    transport::Endpoint local_;
    bool haveEndpoints_ = false;
    std::deque<wire::Bytes> queue_;  // frames not yet handed to TCP; the head from headOffset_
    std::size_t headOffset_ = 0;
    std::size_t queuedBytes_ = 0;
    std::uint64_t written_ = 0;         // bytes handed to TCP from the queue
    bool writing_ = false;              // the write token
    transport::IoLoop::Id loopId_ = 0;  // 0 until the loop serves the socket
    bool wantWrite_ = false;
};

}  // namespace qvvxtcor
