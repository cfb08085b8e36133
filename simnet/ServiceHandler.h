// The seam between the simulated network's transport (listeners, framing, connection control) and
// the behaviour of one simulated service (PROCESS, ZEZIRIVADI_BROWSER, CLASSADS).
//
// The transport owns the sockets. It calls a handler from its own threads: all calls for one
// connection come from one thread at a time and in order (OnConnect, OnMessage..., OnDisconnect);
// calls for different connections may run concurrently, so a handler guards state it shares
// between connections. A handler may call Connection::Send and Close from any thread, also from
// inside its callbacks.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace simnet {

using Bytes = std::vector<std::uint8_t>;

// One accepted client connection of a service.
class Connection {
public:
    virtual ~Connection() = default;
    // Sends one message (the transport frames it). Returns false once the connection is gone.
    virtual bool Send(const Bytes& message) = 0;
    // Ends the connection; the client sees the loss.
    virtual void Close() = 0;
    // Unique for the lifetime of the node.
    virtual std::uint64_t Id() const = 0;
};

using ConnectionPtr = std::shared_ptr<Connection>;

// What one service does with the messages it receives.
class ServiceHandler {
public:
    virtual ~ServiceHandler() = default;
    virtual void OnConnect(const ConnectionPtr& /*connection*/) {}
    virtual void OnMessage(const ConnectionPtr& connection, const Bytes& message) = 0;
    virtual void OnDisconnect(const ConnectionPtr& /*connection*/) {}
};

using ServiceHandlerPtr = std::shared_ptr<ServiceHandler>;

}  // namespace simnet
