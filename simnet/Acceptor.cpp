#include "simnet/Acceptor.h"

#include "simnet/IPv4Address.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace simnet {

using transport::Endpoint;
using transport::TcpSocket;

void Acceptor::Start(std::uint32_t address, std::uint16_t port, Handler handler)
{
    if (running_)
        return;
    std::int32_t code = 0;
    TcpSocket listener;
    if (port != 0)
        listener = TcpSocket::Listen(Endpoint{address, port}, code);
    if (!listener.Valid())
        listener = TcpSocket::Listen(Endpoint{address, 0}, code);
    Endpoint at;
    if (!listener.Valid() || !listener.LocalEndpoint(at)) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
        throw std::runtime_error("cannot listen on " + IPv4AddressText(address) + " (" + hex +
                                 "; is it an address of this host?)");
    }
    handler_ = std::move(handler);
    port_ = at.port;
    listener_ = std::make_shared<TcpSocket>(std::move(listener));
    stopping_ = false;
    threads_ = HandlerThreads::Shared();
    loop_ = ListenerLoop::Shared();
    loopId_ = loop_->Add(listener_->Handle(), [this] { OnReadable(); });
    running_ = true;
}

void Acceptor::OnReadable()
{
    // A bounded batch, so that one busy listener does not hold up the others.
    for (int i = 0; i < 64 && !stopping_; ++i) {
        std::int32_t code = 0;
        TcpSocket accepted = listener_->TryAccept(code);
        if (!accepted.Valid())
            return;
        ++accepted_;
        if (refuse_) {
            accepted.SetAbortiveClose();
            accepted.Close();
            continue;
        }
        StartConnection(std::move(accepted));
    }
}

void Acceptor::StartConnection(TcpSocket accepted)
{
    auto live = std::make_shared<Live>();
    live->socket = std::make_shared<TcpSocket>(std::move(accepted));
    Reap(false);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        live_.push_back(live);
    }
    try {
        threads_->Run([this, live] {
            try {
                handler_(live->socket);
            } catch (...) {
            }
            live->socket->Shutdown();
            // Stop may return, and this Acceptor go, once done is seen: nothing of it is touched
            // after the lock is let go.
            std::lock_guard<std::mutex> lock(mutex_);
            live->done = true;
            ended_.notify_all();
        });
    } catch (...) {
        std::lock_guard<std::mutex> lock(mutex_);
        live_.remove(live);
    }
}

void Acceptor::Reap(bool all)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (!all) {
        live_.remove_if([](const std::shared_ptr<Live>& l) { return l->done; });
        return;
    }
    for (auto& l : live_)
        l->socket->Shutdown();
    // A send that reached the system just as the socket was shut down can stay blocked on a peer
    // that never reads (the shutdown's cancel came before it): cancel again every 20 ms until the
    // connection's handler has returned.
    for (auto& l : live_) {
        while (!l->done) {
            if (!ended_.wait_for(lock, std::chrono::milliseconds(20), [&l] { return l->done; }))
                l->socket->Shutdown();
        }
    }
    live_.clear();
}

void Acceptor::Stop()
{
    if (!running_)
        return;
    stopping_ = true;
    // Once Remove returns the loop neither accepts for this listener nor waits on it.
    loop_->Remove(loopId_);
    loop_.reset();
    listener_->Close();
    Reap(true);
    threads_.reset();
    running_ = false;
}

}  // namespace simnet
