// One client connection of SKSOCK.dll to a remote service.
// - Connecting: a short-lived thread of its own finds the service (network map, then the listing
//   a service query of the library fetched within the map's refresh time, else the machine's
//   directory), connects, sends Hello and waits for Welcome, then hands the connection to the
//   library's I/O loop (platform/transport/IoLoop.h) and ends. When the stored port is refused,
//   reset or answered by another service, it asks the directory afresh once and connects again
//   (a service restarted on a new port); events 2 and 3 are not repeated.
// - Connected: the loop watches the socket; OnIo, on one of the loop's delivery threads and never
//   two at once, receives frames, delivers them, writes what the queue holds and reports the loss.
//   An idle connection holds no thread. A send writes on its caller's thread what TCP takes at
//   once when nothing is queued before it; the loop writes the rest when TCP has room. A
//   blocking Send that finds nothing queued before it (with a time-out of at least
//   kDirectMinTimeoutMs) writes the whole message on its caller's thread: it stays at the front
//   of the queue meanwhile, so later messages wait behind it.
//
// Events reported to the sink, in this order and never two at once: 1 looking the service up, 2
// found, 3 transport connected (handshake sent), 4 connected (code 0) from the connecting
// thread; then messages, then 5 lost with the failure code, from the loop's delivery threads. A
// connection that fails before 4 reports 5 at once, from the connecting thread. Nothing is
// reported for a connection the caller closed (Close), except calls already under way.
//
// Lock: mutex_ guards every field below it; it is never held while calling the sink or while a
// socket call blocks (non-blocking sends are made under it). It is taken before the loop's lock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "platform/sksock/NetworkMap.h"
#include "platform/transport/IoHandler.h"
#include "platform/transport/IoLoop.h"
#include "platform/transport/TcpSocket.h"
#include "platform/transport/wire/Frame.h"
#include "qv/vks/SharedBuffer.h"

namespace sksock {

// Receives what a connection delivers. Called on the connecting thread, then on the I/O loop's
// delivery threads, one call at a time; must not throw.
class ConnectionSink {
public:
    virtual ~ConnectionSink() = default;
    // The message, in the buffer it was received into (a large one) or copied into (one that
    // came whole in a receive). The sink may keep copies of the handle: the bytes stay as they
    // are, since the connection writes the next message into a block it alone holds.
    virtual void OnMessage(const qv::vks::SharedBuffer& message) noexcept = 0;
    virtual void OnEvent(std::int32_t event, std::int32_t code) noexcept = 0;
};

struct ConnectTarget {
    std::wstring machine;
    std::wstring process;
    std::wstring service;
};

class ClientConnection final : public transport::IoHandler, public std::enable_shared_from_this<ClientConnection> {
public:
    enum Event : std::int32_t { kLookingUp = 1, kFound = 2, kTransportConnected = 3, kConnected = 4, kLost = 5 };
    static constexpr std::uint32_t kNoTimeout = 0xFFFFFFFFu;
    // Messages queued and not yet written beyond this make SendNoBlock fail with kQueueFull.
    static constexpr std::size_t kMaxPendingBytes = 64u * 1024u * 1024u;
    // Shortest time-out of a blocking send that writes on its caller's thread.
    static constexpr std::uint32_t kDirectMinTimeoutMs = 100;
    // Smallest read of the receiving side.
    static constexpr std::size_t kReadBlock = 256u * 1024u;
    // A message buffer larger than this is let go once its message is delivered.
    static constexpr std::uint32_t kKeptMessageCapacity = 64u * 1024u;
    // Bytes one OnIo receives before it lets other connections' turns come first.
    static constexpr std::size_t kReadBudget = 4u * 1024u * 1024u;
    // Longest wait of Flush.
    static constexpr std::uint32_t kFlushLimitMs = 10000;

    // Starts connecting; throws std::bad_alloc or std::system_error when no thread can start.
    static std::shared_ptr<ClientConnection> Start(ConnectTarget target, std::shared_ptr<ConnectionSink> sink);

    ClientConnection(const ClientConnection&) = delete;
    ClientConnection& operator=(const ClientConnection&) = delete;

    // Queues one message and waits until it is written, the connection is gone or timeoutMs
    // (kNoTimeout: no limit) passes. A message that times out before its first byte was written
    // is taken back; one that timed out half written ends the connection (the stream cannot be
    // resumed). A message sent before the connection is up waits for it.
    std::int32_t Send(const std::uint8_t* data, std::size_t size, std::uint32_t timeoutMs);
    // Queues one message without waiting.
    std::int32_t SendNoBlock(const std::uint8_t* data, std::size_t size);
    // Bytes of queued messages not yet written.
    std::uint32_t PendingBytes() const;
    // Waits until every queued message is written or the connection is gone, at most kFlushLimitMs.
    void Flush();
    // Ends the connection; the sink is let go and no further call of it begins.
    void Close();

    // The two ends of the connection, once the transport is connected.
    bool Endpoints(transport::Endpoint& local, transport::Endpoint& peer) const;

    void OnIo(const transport::IoEvent& event) noexcept override;

private:
    enum class State { Connecting, Connected, Lost, Closed };
    struct Outgoing {
        transport::wire::Bytes frame;
        std::uint64_t seq;
        std::size_t payload;
        std::size_t written;  // bytes of frame handed to TCP
        bool direct;          // written by its blocking sender on the sender's thread
    };

    ClientConnection(ConnectTarget target, std::shared_ptr<ConnectionSink> sink);
    void RunConnect() noexcept;
    // The connect phase, on the connecting thread: events 1 to 4; kSuccess once Connected. Finds
    // the service (the library's stored listing, else the directory); a stored port that turns
    // out wrong is looked up afresh once.
    std::int32_t Connect();
    // The service's port from a fresh listing of the machine's directory.
    std::int32_t FetchPort(const NetworkMap& map, const MapMachine& machine, std::uint16_t& port);
    // TCP connect, Hello and Welcome; reports event 3 unless transportReported already says so.
    std::int32_t Open(const transport::Endpoint& at, std::uint32_t timeoutMs, bool& transportReported);
    // Hands the connected socket to the I/O loop.
    std::int32_t Attach();
    // Delivers what the loop received, then (when it may read) receives and delivers up to
    // kReadBudget bytes more; false (code set) when the connection ends.
    bool ReceiveSome(const transport::IoEvent& event, std::int32_t& code);
    // Delivers the complete frames the reader holds, each copied into message_, then takes an
    // incomplete one whose header is in into message_, to be received there.
    bool DeliverBuffered(std::int32_t& code);
    // Takes received body bytes into the message being received straight; delivers it once whole.
    bool FillMessage(const std::uint8_t* data, std::size_t size, std::int32_t& code);
    // Hands message_ to the sink.
    bool Deliver(std::int32_t& code);
    // Ends a connection the loop serves: reports 5 unless closed, and leaves the loop.
    void Finish(std::int32_t code);
    // mutex_ held: writes from the queue's head what TCP takes now, up to a direct message; then
    // asks the loop for write readiness while something is left. 0 or the failure.
    std::int32_t WriteQueuedLocked();
    // Without mutex_: the whole frame, waiting for room in slices, until the deadline passes or
    // the connection is gone.
    std::int32_t WriteDirect(const transport::wire::Bytes& frame, std::chrono::steady_clock::time_point deadline);
    void Emit(std::int32_t event, std::int32_t code);
    void Fail(std::int32_t code);
    std::int32_t Enqueue(const std::uint8_t* data, std::size_t size, std::uint64_t& seq);
    // The direct form of Send: false (code untouched) when the connection is not up or something
    // is queued, and Send queues instead.
    bool SendDirect(const std::uint8_t* data, std::size_t size, std::uint32_t timeoutMs, std::int32_t& code);
    bool Live() const { return state_ == State::Connecting || state_ == State::Connected; }
    std::int32_t GoneCode() const;

    const ConnectTarget target_;
    transport::wire::FrameReader reader_;  // the connecting thread, then OnIo only
    // OnIo only: the message being received, or the last small one delivered, whose block is
    // reused while the sink keeps no copy. messageLeft_: body bytes it still lacks (0: reader_
    // receives).
    qv::vks::SharedBuffer message_;
    std::size_t messageLeft_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    State state_ = State::Connecting;
    std::int32_t lostCode_ = 0;
    std::shared_ptr<ConnectionSink> sink_;
    std::shared_ptr<transport::TcpSocket> socket_;
    transport::IoLoop::Id loopId_ = 0;  // 0 until the loop serves the connection
    bool wantWrite_ = false;
    bool haveEndpoints_ = false;
    transport::Endpoint local_;
    transport::Endpoint peer_;
    std::list<Outgoing> queue_;
    std::uint64_t nextSeq_ = 0;
    std::uint64_t writtenSeq_ = 0;
    std::size_t pendingBytes_ = 0;
};

}  // namespace sksock
