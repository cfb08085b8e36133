#include "simnet/Acceptor.h"

#include "simnet/IPv4Address.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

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
    {
        std::lock_guard<std::mutex> lock(mutex_);
        live_.push_back(live);
    }
    Reap(false);
    try {
        std::weak_ptr<Live> weak = live;
        live->thread = std::thread([this, socket = live->socket, weak] {
            try {
                handler_(socket);
            } catch (...) {
            }
            socket->Shutdown();
            if (auto l = weak.lock())
                l->done = true;
        });
    } catch (...) {
        std::lock_guard<std::mutex> lock(mutex_);
        live_.remove(live);
    }
}

void Acceptor::Reap(bool all)
{
    std::list<std::shared_ptr<Live>> finished;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = live_.begin(); it != live_.end();) {
            if (all || (*it)->done) {
                if (all)
                    (*it)->socket->Shutdown();
                finished.push_back(*it);
                it = live_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& l : finished) {
        // A send that reached the system just as the socket was shut down can stay blocked on a
        // peer that never reads (the shutdown's cancel came before it): cancel again until the
        // connection's thread has ended. Nothing signals that, so this looks every 20 ms.
        while (all && !l->done.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (!l->done.load())
                l->socket->Shutdown();
        }
        if (l->thread.joinable())
            l->thread.join();
    }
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
    running_ = false;
}

}  // namespace simnet
