// One client connection of SKSOCK.dll to a remote service, with two threads of its own:
// - the reader finds the service (network map, then the listing a service query of the library
//   fetched within the map's refresh time, else the machine's directory), connects, sends Hello,
//   waits for Welcome, then receives frames until the connection ends. When the stored port is
//   refused, reset or answered by another service, the reader asks the directory afresh once
//   and connects again (a service restarted on a new port); events 2 and 3 are not repeated;
// - the writer, started once connected, writes the queued messages in order. A blocking Send
//   that finds nothing queued before it (with a time-out of at least kDirectMinTimeoutMs)
//   writes on its caller's thread instead: its message stays at the front of the queue
//   meanwhile, so later messages wait behind it, and the writer only watches its time-out.
// Both threads keep the connection alive through a shared reference and end by themselves once
// it is lost or closed; nobody joins them.
//
// Events reported to the sink, all from the reader thread, in this order: 1 looking the service
// up, 2 found, 3 transport connected (handshake sent), 4 connected (code 0), then messages, then
// 5 lost with the failure code. A connection that fails before 4 reports 5 at once. Nothing is
// reported for a connection the caller closed (Close), except calls already under way.
//
// Lock: mutex_ guards every field below it; it is never held while calling the sink or while a
// socket call blocks.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "platform/sksock/NetworkMap.h"
#include "platform/transport/TcpSocket.h"
#include "platform/transport/wire/Frame.h"

namespace sksock {

// Receives what a connection delivers. Called on the connection's reader thread, one call at a
// time; must not throw.
class ConnectionSink {
public:
    virtual ~ConnectionSink() = default;
    virtual void OnMessage(const std::uint8_t* data, std::size_t size) noexcept = 0;
    virtual void OnEvent(std::int32_t event, std::int32_t code) noexcept = 0;
};

struct ConnectTarget {
    std::wstring machine;
    std::wstring process;
    std::wstring service;
};

class ClientConnection : public std::enable_shared_from_this<ClientConnection> {
public:
    enum Event : std::int32_t { kLookingUp = 1, kFound = 2, kTransportConnected = 3, kConnected = 4, kLost = 5 };
    static constexpr std::uint32_t kNoTimeout = 0xFFFFFFFFu;
    // Messages queued and not yet written beyond this make SendNoBlock fail with kQueueFull.
    static constexpr std::size_t kMaxPendingBytes = 64u * 1024u * 1024u;
    // Shortest time-out of a blocking send that writes on its caller's thread.
    static constexpr std::uint32_t kDirectMinTimeoutMs = 100;
    // Smallest read of the receiving thread.
    static constexpr std::size_t kReadBlock = 256u * 1024u;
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

private:
    enum class State { Connecting, Connected, Lost, Closed };
    struct Outgoing {
        transport::wire::Bytes frame;
        std::uint64_t seq;
        std::size_t payload;
        bool started;                                    // being written, by the writer or (direct) by its sender
        bool direct;                                     // written by its blocking sender on the sender's thread
        std::chrono::steady_clock::time_point deadline;  // direct: when the writer ends the connection
    };

    ClientConnection(ConnectTarget target, std::shared_ptr<ConnectionSink> sink);
    void RunReader() noexcept;
    void RunWriter() noexcept;
    // Finds the service (the library's stored listing, else the directory), then opens the
    // connection; a stored port that turns out wrong is looked up afresh once.
    std::int32_t Connect(transport::wire::FrameReader& reader);
    // The service's port from a fresh listing of the machine's directory.
    std::int32_t FetchPort(const NetworkMap& map, const MapMachine& machine, std::uint16_t& port);
    // TCP connect, Hello and Welcome; reports event 3 unless transportReported already says so.
    std::int32_t Open(const transport::Endpoint& at, std::uint32_t timeoutMs, transport::wire::FrameReader& reader,
                      bool& transportReported);
    std::int32_t ReceiveLoop(transport::wire::FrameReader& reader);
    bool Deliver(const transport::wire::FrameView& frame, std::int32_t& code);
    void Emit(std::int32_t event, std::int32_t code);
    void Fail(std::int32_t code);
    std::int32_t Enqueue(const std::uint8_t* data, std::size_t size, std::uint64_t& seq);
    // The direct form of Send: false (code untouched) when the connection is not up or something
    // is queued, and Send queues instead.
    bool SendDirect(const std::uint8_t* data, std::size_t size, std::uint32_t timeoutMs, std::int32_t& code);
    bool Live() const { return state_ == State::Connecting || state_ == State::Connected; }
    std::int32_t GoneCode() const;

    const ConnectTarget target_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    State state_ = State::Connecting;
    std::int32_t lostCode_ = 0;
    std::shared_ptr<ConnectionSink> sink_;
    std::shared_ptr<transport::TcpSocket> socket_;
    bool haveEndpoints_ = false;
    transport::Endpoint local_;
    transport::Endpoint peer_;
    std::list<Outgoing> queue_;
    std::uint64_t nextSeq_ = 0;
    std::uint64_t writtenSeq_ = 0;
    std::size_t pendingBytes_ = 0;
};

}  // namespace sksock
