// A TCP listener that runs a handler for every accepted connection on a thread of its
// own. Stop ends accepting, shuts every live connection down and joins every thread, so no
// handler runs after Stop returns.
//
// Threads: the process's ListenerLoop accepts for every listener (OnReadable runs there); each
// connection has a thread of its own that runs the handler.
// Lock: mutex_ guards the connection list; it is never held while a handler runs or a thread is
// joined, and it may be taken on the loop's thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/transport/TcpSocket.h"
#include "simnet/ListenerLoop.h"

namespace simnet {

class Acceptor {
public:
    using Socket = std::shared_ptr<transport::TcpSocket>;
    using Handler = std::function<void(const Socket&)>;

    Acceptor() = default;
    ~Acceptor() { Stop(); }
    Acceptor(const Acceptor&) = delete;
    Acceptor& operator=(const Acceptor&) = delete;

    // Listens on address:port (address as in transport::Endpoint), trying the given port first
    // when it is not 0 and taking a free one when that is taken. Throws std::runtime_error, naming
    // the address, when it cannot listen there (an address this host does not have, say).
    void Start(std::uint32_t address, std::uint16_t port, Handler handler);
    void Stop();
    bool Running() const { return running_; }
    // While set, accepted connections are reset at once, as a host refusing them would.
    void SetRefuse(bool refuse) { refuse_ = refuse; }
    std::uint16_t Port() const { return port_; }
    // Connections accepted since the listener was made, refused ones included.
    std::uint64_t Accepted() const { return accepted_; }

private:
    struct Live {
        Socket socket;
        std::thread thread;
        std::atomic<bool> done{false};
    };
    // On the loop's thread: accepts what waits and starts a thread for each connection.
    void OnReadable();
    void StartConnection(transport::TcpSocket accepted);
    void Reap(bool all);

    Handler handler_;
    Socket listener_;
    std::shared_ptr<ListenerLoop> loop_;
    ListenerLoop::Id loopId_ = 0;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> refuse_{false};
    std::atomic<std::uint64_t> accepted_{0};
    // Written by Start, read by directory threads answering for this service.
    std::atomic<std::uint16_t> port_{0};
    std::mutex mutex_;
    std::list<std::shared_ptr<Live>> live_;
};

}  // namespace simnet
