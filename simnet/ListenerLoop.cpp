#include <winsock2.h>

#include "simnet/ListenerLoop.h"

#include "platform/transport/TcpSocket.h"

#include <stdexcept>
#include <vector>

namespace simnet {

ListenerLoop::WakeSocket::WakeSocket()
    : handle(INVALID_SOCKET)
{
    if (!transport::EnsureWinsock())
        throw std::runtime_error("cannot start Windows Sockets");
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET)
        throw std::runtime_error("cannot make the listener loop's wake socket");
    handle = s;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = transport::LoopbackAddress();
    a.sin_port = 0;
    u_long nonBlocking = 1;
    int length = sizeof a;
    if (bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) != 0 ||
        connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || ioctlsocket(s, FIONBIO, &nonBlocking) != 0)
        throw std::runtime_error("cannot make the listener loop's wake socket");
}

ListenerLoop::WakeSocket::~WakeSocket()
{
    if (handle != INVALID_SOCKET)
        closesocket(static_cast<SOCKET>(handle));
}

std::shared_ptr<ListenerLoop> ListenerLoop::Shared()
{
    static std::mutex lock;
    static std::weak_ptr<ListenerLoop> shared;
    std::lock_guard<std::mutex> guard(lock);
    std::shared_ptr<ListenerLoop> loop = shared.lock();
    if (!loop) {
        loop.reset(new ListenerLoop());
        shared = loop;
    }
    return loop;
}

ListenerLoop::ListenerLoop()
{
    thread_ = std::thread([this] { Run(); });
}

ListenerLoop::~ListenerLoop()
{
    {
        std::lock_guard<std::mutex> guard(mutex_);
        stop_ = true;
    }
    Wake();
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else if (thread_.joinable())
        thread_.join();
}

ListenerLoop::Id ListenerLoop::Add(std::uintptr_t socket, OnReadable onReadable)
{
    Id id;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        id = nextId_++;
        entries_[id] = Entry{socket, std::make_shared<const OnReadable>(std::move(onReadable))};
        ++generation_;
    }
    Wake();
    return id;
}

void ListenerLoop::Remove(Id id)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (entries_.erase(id) == 0)
        return;
    const std::uint64_t generation = ++generation_;
    if (thread_.get_id() == std::this_thread::get_id())
        return;
    lock.unlock();
    Wake();
    lock.lock();
    // The loop has left a wait that still named the socket, and no call for it runs.
    changed_.wait(lock, [&] { return stop_ || (polled_ >= generation && current_ != id); });
}

void ListenerLoop::Wake()
{
    const char byte = 0;
    send(static_cast<SOCKET>(wake_.handle), &byte, 1, 0);
}

void ListenerLoop::DrainWake()
{
    char sink[64];
    while (recv(static_cast<SOCKET>(wake_.handle), sink, sizeof sink, 0) > 0) {
    }
}

void ListenerLoop::Run() noexcept
{
    std::vector<WSAPOLLFD> fds;
    std::vector<Id> ids;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        if (polled_ != generation_ || fds.empty()) {
            fds.clear();
            ids.clear();
            fds.push_back(WSAPOLLFD{static_cast<SOCKET>(wake_.handle), POLLRDNORM, 0});
            ids.push_back(0);
            for (const auto& e : entries_) {
                fds.push_back(WSAPOLLFD{static_cast<SOCKET>(e.second.socket), POLLRDNORM, 0});
                ids.push_back(e.first);
            }
            polled_ = generation_;
            changed_.notify_all();
        }
        lock.unlock();
        const int ready = WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), -1);
        if (ready > 0 && fds[0].revents != 0)
            DrainWake();
        lock.lock();
        if (ready < 0)
            fds.clear();  // wait afresh on what is registered now
        if (ready <= 0)
            continue;
        for (std::size_t i = 1; i < fds.size() && !stop_; ++i) {
            if (fds[i].revents == 0)
                continue;
            auto it = entries_.find(ids[i]);
            if (it == entries_.end())
                continue;
            const std::shared_ptr<const OnReadable> onReadable = it->second.onReadable;
            current_ = ids[i];
            lock.unlock();
            try {
                (*onReadable)();
            } catch (...) {
            }
            lock.lock();
            current_ = 0;
            changed_.notify_all();
        }
    }
    changed_.notify_all();
}

}  // namespace simnet
