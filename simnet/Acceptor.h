// A TCP listener that runs a handler for every accepted connection, each on a thread of its
// own while it runs. Stop ends accepting, shuts every live connection down and waits until every handler call
// has ended, so no handler runs after Stop returns.
//
// Threads: the process's ListenerLoop accepts for every listener (OnReadable runs there); each
// connection's handler runs on a thread of the process's HandlerThreads, one connection at a time
// on it, so a connection mostly takes a thread a finished one left idle.
// Lock: mutex_ guards the connection list; it is never held while a handler runs or a thread is
// joined, and it may be taken on the loop's thread and on a handler's thread once the handler has
// returned.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

#include "platform/transport/TcpSocket.h"
#include "simnet/HandlerThreads.h"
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
        bool done = false;  // the handler call has ended; under mutex_
    };
    // On the loop's thread: accepts what waits and hands each connection to a handler thread.
    void OnReadable();
    void StartConnection(transport::TcpSocket accepted);
    void Reap(bool all);

    Handler handler_;
    Socket listener_;
    std::shared_ptr<ListenerLoop> loop_;
    // Held from Start until Stop has seen every handler call end.
    std::shared_ptr<HandlerThreads> threads_;
    ListenerLoop::Id loopId_ = 0;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> refuse_{false};
    std::atomic<std::uint64_t> accepted_{0};
    // Written by Start, read by directory threads answering for this service.
    std::atomic<std::uint16_t> port_{0};
    std::mutex mutex_;
    std::condition_variable ended_;  // a handler call has ended
    std::list<std::shared_ptr<Live>> live_;
};

}  // namespace simnet
