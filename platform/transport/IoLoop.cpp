#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include "platform/transport/IoLoop.h"

#include "platform/transport/LibraryThread.h"
#include "platform/transport/TcpSocket.h"

#include <system_error>
#include <utility>
#include <vector>

namespace transport {

namespace {

constexpr std::uintptr_t kNoSocket = ~static_cast<std::uintptr_t>(0);

// A UDP socket on loopback connected to itself: a datagram sent to it ends the loop's wait.
std::uintptr_t OpenWakeSocket()
{
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET)
        return kNoSocket;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof a;
    u_long nonBlocking = 1;
    if (bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
        connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
        ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
        closesocket(s);
        return kNoSocket;
    }
    return static_cast<std::uintptr_t>(s);
}

}  // namespace

IoLoop& IoLoop::Instance()
{
    // Never destroyed: at process exit handlers may still be registered, and their owners'
    // modules may be gone. The loop is empty whenever the module can unload.
    static IoLoop* const loop = new IoLoop();
    return *loop;
}

IoLoop::Id IoLoop::Add(std::uintptr_t socket, std::shared_ptr<IoHandler> handler)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (threads_ == 0)
        StartThreadLocked();
    const Id id = ++nextId_;
    Entry& e = entries_[id];
    e.socket = socket;
    e.handler = std::move(handler);
    Schedule(id, e);
    return id;
}

void IoLoop::WantWrite(Id id, bool on)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = entries_.find(id);
    if (it == entries_.end() || it->second.write == on)
        return;
    it->second.write = on;
    if (!it->second.busy)
        WakeLocked();
}

void IoLoop::Kick(Id id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = entries_.find(id);
    if (it == entries_.end())
        return;
    if (it->second.busy) {
        it->second.again = true;
    } else {
        Schedule(id, it->second);
        WakeLocked();  // the wait lets go of the socket while its handler runs
    }
}

void IoLoop::Remove(Id id)
{
    std::shared_ptr<IoHandler> handler;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = entries_.find(id);
        if (it == entries_.end())
            return;
        const bool waited = !it->second.busy;
        handler = std::move(it->second.handler);
        entries_.erase(it);
        if (waited || entries_.empty())
            WakeLocked();
        if (entries_.empty())
            work_.notify_all();  // idle threads end
    }
    // The handler may go here, with no lock held.
}

void IoLoop::Schedule(Id id, Entry& e)
{
    e.busy = true;
    tasks_.push_back(Task{id, Clock::now()});
    if (idle_ > 0)
        work_.notify_one();
    else if (threads_ < kBaseWorkers)
        StartThreadLocked();
}

void IoLoop::WakeLocked()
{
    if (!polling_ || wakePending_)
        return;
    const char byte = 0;
    if (send(static_cast<SOCKET>(wakeSocket_), &byte, 1, 0) == 1)
        wakePending_ = true;
}

void IoLoop::StartThreadLocked()
{
    std::uintptr_t wake = wakeSocket_;
    if (threads_ == 0) {
        if (!EnsureWinsock())
            throw std::system_error(WSASYSNOTREADY, std::system_category(), "Windows Sockets");
        wake = OpenWakeSocket();
        if (wake == kNoSocket)
            throw std::system_error(WSAGetLastError(), std::system_category(), "wake socket");
    }
    try {
        StartLibraryThread([this] { RunThread(); });
    } catch (...) {
        if (threads_ == 0) {
            closesocket(static_cast<SOCKET>(wake));
            throw;
        }
        return;  // the running threads take the work; the poller tries again when starved
    }
    wakeSocket_ = wake;
    ++threads_;
}

IoLoop::Id IoLoop::Poll(std::unique_lock<std::mutex>& lock)
{
    std::vector<WSAPOLLFD> fds;
    std::vector<Id> ids;
    fds.reserve(entries_.size() + 1);
    ids.reserve(entries_.size() + 1);
    fds.push_back(WSAPOLLFD{static_cast<SOCKET>(wakeSocket_), POLLRDNORM, 0});
    ids.push_back(0);
    for (const auto& [id, e] : entries_) {
        if (e.busy)
            continue;
        fds.push_back(
            WSAPOLLFD{static_cast<SOCKET>(e.socket), static_cast<SHORT>(POLLRDNORM | (e.write ? POLLWRNORM : 0)), 0});
        ids.push_back(id);
    }
    const bool starving = !tasks_.empty() && idle_ == 0;
    polling_ = true;
    lock.unlock();
    const int n = WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), starving ? static_cast<INT>(kStarvedMs) : -1);
    lock.lock();
    polling_ = false;
    Id mine = 0;
    if (n > 0) {
        if (fds[0].revents != 0) {
            char drain[64];
            while (recv(static_cast<SOCKET>(wakeSocket_), drain, sizeof drain, 0) > 0) {
            }
        }
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents == 0)
                continue;
            auto it = entries_.find(ids[i]);
            if (it == entries_.end() || it->second.busy)
                continue;
            if (mine == 0 && idle_ > 0) {
                // Served here at once; an idle thread takes the poller's role over.
                it->second.busy = true;
                mine = it->first;
                work_.notify_one();
            } else {
                Schedule(it->first, it->second);
            }
        }
    } else if (n < 0) {
        // A socket closed under the wait; the next turn waits on the registrations left.
        lock.unlock();
        Sleep(1);
        lock.lock();
    }
    wakePending_ = false;
    if (!tasks_.empty() && idle_ == 0 && threads_ < kMaxWorkers &&
        Clock::now() - tasks_.front().queued >= std::chrono::milliseconds(kStarvedMs))
        StartThreadLocked();
    return mine;
}

void IoLoop::Serve(std::unique_lock<std::mutex>& lock, Id id)
{
    auto it = entries_.find(id);
    if (it == entries_.end())
        return;  // removed while queued
    std::shared_ptr<IoHandler> handler = it->second.handler;
    it->second.again = false;
    lock.unlock();
    handler->OnIo();
    handler.reset();
    lock.lock();
    it = entries_.find(id);
    if (it == entries_.end())
        return;
    if (it->second.again) {
        it->second.again = false;
        tasks_.push_back(Task{id, Clock::now()});
    } else {
        it->second.busy = false;
        WakeLocked();
    }
}

void IoLoop::RunThread() noexcept
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (entries_.empty())
            break;
        // A queued registration is served while another thread waits or can take the wait over;
        // the last free thread keeps the poller's role (and starts more threads when starved).
        if (!tasks_.empty() && (polling_ || idle_ > 0)) {
            if (!polling_)
                work_.notify_one();  // an idle thread takes the role
            const Id id = tasks_.front().id;
            tasks_.pop_front();
            Serve(lock, id);
            continue;
        }
        if (!polling_) {
            const Id mine = Poll(lock);
            if (mine != 0)
                Serve(lock, mine);
            continue;
        }
        ++idle_;
        const bool woken = work_.wait_for(lock, std::chrono::milliseconds(kLingerMs),
                                          [this] { return !tasks_.empty() || !polling_ || entries_.empty(); });
        --idle_;
        // Beyond the base pool an idle thread ends.
        if (!woken && threads_ > kBaseWorkers)
            break;
    }
    // Nothing left to serve, or one thread too many: this one ends (and lets go of the module).
    if (--threads_ == 0) {
        closesocket(static_cast<SOCKET>(wakeSocket_));
        wakeSocket_ = kNoSocket;
        wakePending_ = false;
    } else if (entries_.empty()) {
        work_.notify_all();
    }
}

}  // namespace transport
