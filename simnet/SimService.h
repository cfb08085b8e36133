// One simulated service of a machine: a loopback listener, the transport handshake (legacy Hello
// and Welcome, or XT Hello and Accept: the first four bytes a client sends tell them apart, so one
// port serves every protocol the service offers), and the dispatch of received messages to the service's handler. Tests control it:
// silence (accepts and never answers), stalling (stops reading), delay (answers late), refusal, dropping its connections,
// and bytes injected into every open connection.
//
// Threads: every connection has a thread of its own (see Acceptor); it makes all handler calls
// for that connection. Lock: mutex_ guards the connection list and the controls; it is never held
// while the handler runs or while a socket call blocks.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/qvvxtcor/wire/XTFrame.h"
#include "platform/transport/wire/DirectoryListing.h"
#include "platform/transport/wire/Frame.h"
#include "simnet/Acceptor.h"
#include "simnet/NodeConnection.h"
#include "simnet/ServiceHandler.h"

namespace simnet {

// What a machine's directory says about a service, besides where it listens.
struct SimServiceSpec {
    std::string process;                                           // UTF-8
    std::string service;                                           // UTF-8
    std::uint8_t protocols = transport::wire::kProtocolLegacyBit;  // the protocol bits; the others are refused
    std::vector<std::uint16_t> list1;
    std::vector<std::uint16_t> list2;
    std::string text1;
    std::string text2;
    Bytes data;
};

class SimService {
public:
    SimService(SimServiceSpec spec, ServiceHandlerPtr handler);
    ~SimService();
    SimService(const SimService&) = delete;
    SimService& operator=(const SimService&) = delete;

    const SimServiceSpec& Spec() const { return spec_; }

    // The address to listen on (default 127.0.0.1); set before the first Start.
    void SetAddress(std::uint32_t address) { address_ = address; }
    // A counter shared with the machine's directories: Start and Stop step it once the change
    // shows in Running() and Port(), on the caller's thread. Set before the first Start.
    void SetListingVersion(std::shared_ptr<std::atomic<std::uint64_t>> version)
    {
        listingVersion_ = std::move(version);
    }
    // Listens (on the port of its last run when that is still free). Throws std::runtime_error.
    void Start();
    // Closes the listener and every connection; no handler call runs after it returns.
    void Stop();
    bool Running() const { return acceptor_.Running(); }
    std::uint16_t Port() const { return acceptor_.Port(); }

    // Accepts and completes the handshake, but never passes a message to the handler.
    void SetSilent(bool silent) { silent_ = silent; }
    // Stops reading its connections, as a hung process would: what clients send piles up in the
    // network until they block.
    void SetStalled(bool stalled);
    // Holds every received message this long before the handler sees it.
    void SetDelay(std::chrono::milliseconds delay) { delayMs_ = delay.count(); }
    // Resets new connections at once.
    void SetRefuse(bool refuse) { acceptor_.SetRefuse(refuse); }
    // Ends every open connection; clients see the loss.
    void DropConnections();
    // While set, every reply is cut: the first half of its frame is sent, then the connection ends.
    void SetCutReplies(bool cut) { cut_ = cut; }
    // Messages received since the service was made, whether its handler saw them or not.
    std::uint64_t MessagesReceived() const;
    // Connections accepted so far (refused ones included): the clients' connection attempts.
    std::uint64_t AcceptedConnections() const { return acceptor_.Accepted(); }

    // The connections that completed the handshake and are still open.
    std::vector<ConnectionPtr> Connections() const;
    // Waits until at least count connections are open; false on time-out.
    bool WaitForConnections(std::size_t count, std::chrono::milliseconds timeout) const;
    // Waits until no connection is open: the service has seen every client's close.
    bool WaitForNoConnections(std::chrono::milliseconds timeout) const;
    // Waits until the service has received count messages since it was made (whether its
    // handler saw them or not); false on time-out.
    bool WaitForMessagesReceived(std::uint64_t count, std::chrono::milliseconds timeout) const;
    // Sends a framed message with any payload, or bytes as they are, to every open connection;
    // the number of connections it reached.
    std::size_t SendFramed(const Bytes& payload);
    std::size_t SendRaw(const Bytes& bytes);

    // Messages received since the service was made, over protocol 1 and over protocol 2.
    std::uint64_t LegacyRequests() const { return legacyRequests_; }
    std::uint64_t XTRequests() const { return xtRequests_; }

private:
    // The connection thread's work: preamble, handshake, then ServeConnection.
    void Serve(const Acceptor::Socket& socket);
    // Registers the connection, passes its messages to the handler until it ends, unregisters it.
    template <class Reader>
    void ServeConnection(const Acceptor::Socket& socket, NodeConnection::Framing framing, Reader& reader);
    // Reads and dispatches until the connection ends, is closed or breaks its framing.
    template <class Reader>
    void ReceiveMessages(const Acceptor::Socket& socket, const std::shared_ptr<NodeConnection>& connection,
                         Reader& reader);
    // Dispatches every complete frame; false at one that may not follow the handshake.
    bool DispatchComplete(const std::shared_ptr<NodeConnection>& connection, transport::wire::FrameReader& reader,
                          transport::wire::Frame& frame);
    bool DispatchComplete(const std::shared_ptr<NodeConnection>& connection, qvvxtcor::wire::XTFrameReader& reader,
                          qvvxtcor::wire::XTFrame& frame);
    bool Handshake(const Acceptor::Socket& socket, transport::wire::FrameReader& reader);
    bool HandshakeXT(const Acceptor::Socket& socket, qvvxtcor::wire::XTFrameReader& reader);
    void Dispatch(const std::shared_ptr<NodeConnection>& connection, const Bytes& message);
    std::vector<std::shared_ptr<NodeConnection>> Open() const;

    const SimServiceSpec spec_;
    const ServiceHandlerPtr handler_;
    Acceptor acceptor_;
    std::uint32_t address_ = transport::LoopbackAddress();
    std::uint16_t lastPort_ = 0;
    std::shared_ptr<std::atomic<std::uint64_t>> listingVersion_;
    std::atomic<bool> silent_{false};
    std::atomic<bool> stalled_{false};
    std::atomic<bool> cut_{false};
    std::atomic<long long> delayMs_{0};
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint64_t> legacyRequests_{0};
    std::atomic<std::uint64_t> xtRequests_{0};

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::list<std::shared_ptr<NodeConnection>> connections_;
    std::uint64_t received_ = 0;
};

using SimServicePtr = std::shared_ptr<SimService>;

}  // namespace simnet
