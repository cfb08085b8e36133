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

// The overlapped pointer of the loop's own packets (a registration's turn, or an end): packets
// without one may come from a socket's non-overlapped calls and are ignored.
OVERLAPPED turnMarker;

}  // namespace

// One registration's overlapped receive. While pending, it belongs to the completion; a
// registration removed meanwhile leaves it behind (orphan) for the completion to free.
struct IoLoop::Receive {
    OVERLAPPED overlapped{};
    Id id = 0;
    bool pending = false;
    bool orphan = false;
    unsigned long size = 0;
    int error = 0;
    std::uint8_t bytes[kReceiveSize];
};

IoLoop& IoLoop::Instance()
{
    // Never destroyed: at process exit handlers may still be registered, and their owners'
    // modules may be gone. The loop is empty whenever the module can unload.
    static IoLoop* const loop = new IoLoop();
    return *loop;
}

IoLoop::Id IoLoop::Add(std::uintptr_t socket, std::shared_ptr<IoHandler> handler)
{
    auto receive = std::make_unique<Receive>();
    std::lock_guard<std::mutex> lock(mutex_);
    StartLocked();
    const Id id = ++nextId_;
    if (CreateIoCompletionPort(reinterpret_cast<HANDLE>(socket), port_, static_cast<ULONG_PTR>(id), 0) == nullptr) {
        const int error = static_cast<int>(GetLastError());
        if (Finished())
            EndAllLocked();
        throw std::system_error(error, std::system_category(), "completion port");
    }
    receive->id = id;
    Entry& e = entries_[id];
    e.socket = socket;
    e.handler = std::move(handler);
    e.receive = receive.release();
    // The first turn posts the receive, from a loop thread: the caller's may end before it
    // completes, and a receive must not depend on the thread that posted it.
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
    WakeMonitor();
}

void IoLoop::Kick(Id id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = entries_.find(id);
    if (it == entries_.end())
        return;
    if (it->second.busy)
        it->second.again = true;
    else
        Schedule(id, it->second);
}

void IoLoop::Remove(Id id)
{
    std::shared_ptr<IoHandler> handler;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = entries_.find(id);
        if (it == entries_.end())
            return;
        Entry& e = it->second;
        Receive* r = e.receive;
        if (r->pending) {
            r->orphan = true;
            ++orphans_;
            CancelIoEx(reinterpret_cast<HANDLE>(e.socket), &r->overlapped);
        } else if (e.busy) {
            // The OnIo under way may still read its bytes: Serve frees it (or the last thread).
            r->orphan = true;
            retired_.emplace(id, r);
        } else {
            delete r;
        }
        const bool watched = e.write;
        handler = std::move(e.handler);
        entries_.erase(it);
        if (Finished())
            EndAllLocked();
        else if (watched)
            WakeMonitor();
    }
    // The handler may go here, with no lock held.
}

void IoLoop::Schedule(Id id, Entry& e)
{
    e.busy = true;
    PostQueuedCompletionStatus(port_, 0, static_cast<ULONG_PTR>(id), &turnMarker);
    if (idle_ == 0 && workers_ < kBaseWorkers) {
        try {
            StartWorkerLocked();
        } catch (...) {
            // The running workers take it.
        }
    }
}

void IoLoop::PostReceive(Id id, Entry& e)
{
    Receive* r = e.receive;
    r->overlapped = OVERLAPPED{};
    WSABUF buffer{static_cast<ULONG>(kReceiveSize), reinterpret_cast<char*>(r->bytes)};
    DWORD flags = 0;
    if (WSARecv(static_cast<SOCKET>(e.socket), &buffer, 1, nullptr, &flags, &r->overlapped, nullptr) == 0 ||
        WSAGetLastError() == WSA_IO_PENDING) {
        r->pending = true;
        e.state = ReceiveState::Pending;
        return;
    }
    // Failed at once: no completion comes; the handler hears of it as a receive that ended.
    r->size = 0;
    r->error = WSAGetLastError();
    e.state = ReceiveState::Ready;
    if (e.busy)
        e.again = true;
    else
        Schedule(id, e);
}

void IoLoop::ReceiveDone(std::unique_lock<std::mutex>& lock, Receive* r, bool ok, unsigned long bytes, bool lasting)
{
    r->pending = false;
    if (r->orphan) {
        delete r;
        --orphans_;
        if (Finished())
            EndAllLocked();
        return;
    }
    auto it = entries_.find(r->id);
    if (it == entries_.end())
        return;  // cannot happen: a registration's pending receive is orphaned as it goes
    Entry& e = it->second;
    r->size = bytes;
    r->error = 0;
    if (!ok) {
        DWORD got = 0, flags = 0;
        r->size = 0;
        r->error = WSAGetOverlappedResult(static_cast<SOCKET>(e.socket), &r->overlapped, &got, FALSE, &flags)
                       ? WSAECONNABORTED
                       : WSAGetLastError();
    }
    e.state = ReceiveState::Ready;
    if (e.busy) {
        e.again = true;
        return;
    }
    e.busy = true;
    Serve(lock, r->id, lasting);  // on this thread: the bytes go to the handler without a hand-off
}

void IoLoop::Serve(std::unique_lock<std::mutex>& lock, Id id, bool lasting)
{
    bool ended = false;
    for (;;) {
        auto it = entries_.find(id);
        if (it == entries_.end())
            return;
        Entry& e = it->second;
        Receive* r = e.receive;
        IoEvent event;
        if (e.state == ReceiveState::Ready) {
            event.received = true;
            event.data = r->bytes;
            event.size = r->size;
            event.ended = r->error != 0 || r->size == 0;
            event.error = r->error;
            ended = ended || event.ended;
            e.state = ReceiveState::Idle;
        }
        e.again = false;
        std::shared_ptr<IoHandler> handler = e.handler;
        lock.unlock();
        handler->OnIo(event);
        handler.reset();
        lock.lock();
        it = entries_.find(id);
        if (it == entries_.end()) {
            // Removed during the call: a receive not pending was left to this thread (a pending one
            // belongs to its completion, which may have freed it already).
            auto retired = retired_.find(id);
            if (retired != retired_.end()) {
                delete retired->second;
                retired_.erase(retired);
            }
            return;
        }
        Entry& after = it->second;
        if (after.again || after.state == ReceiveState::Ready)
            continue;
        after.busy = false;
        if (after.state == ReceiveState::Idle && !ended) {
            // A receive ends with the thread that posted it: only lasting threads post.
            if (lasting) {
                PostReceive(id, after);
            } else {
                toPost_.push_back(id);
                WakeMonitor();
            }
        }
        if (after.write)
            WakeMonitor();
        return;
    }
}

void IoLoop::WakeMonitor()
{
    if (!monitorWaiting_ || wakePending_)
        return;
    if (wake_.Signal())
        wakePending_ = true;
}

void IoLoop::EndAllLocked()
{
    for (std::uint32_t i = 0; i < workers_; ++i)
        PostQueuedCompletionStatus(port_, 0, 0, &turnMarker);
    WakeMonitor();
}

void IoLoop::StartLocked()
{
    if (threads_ == 0) {
        if (!EnsureWinsock())
            throw std::system_error(WSASYSNOTREADY, std::system_category(), "Windows Sockets");
        HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 0);
        if (port == nullptr)
            throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "completion port");
        if (!wake_.Open()) {
            CloseHandle(port);
            throw std::system_error(WSAGetLastError(), std::system_category(), "wake socket");
        }
        try {
            StartLibraryThread([this] { RunMonitor(); });
        } catch (...) {
            wake_.Close();
            CloseHandle(port);
            throw;
        }
        port_ = port;
        wakePending_ = false;
        ++threads_;
    }
    if (workers_ == 0)
        StartWorkerLocked();
}

void IoLoop::StartWorkerLocked()
{
    const bool lasting = workers_ < kBaseWorkers;
    try {
        StartLibraryThread([this, lasting] { RunWorker(lasting); });
    } catch (...) {
        if (workers_ == 0)
            throw;
        return;  // the running workers take the work; the monitor tries again when starved
    }
    ++workers_;
    ++threads_;
}

void IoLoop::LeaveLocked()
{
    if (--threads_ != 0)
        return;
    for (auto& [id, r] : retired_)
        delete r;
    retired_.clear();
    CloseHandle(port_);
    port_ = nullptr;
    wake_.Close();
    wakePending_ = false;
}

void IoLoop::RunWorker(bool lasting) noexcept
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (Finished())
            break;
        HANDLE port = port_;
        ++idle_;
        lock.unlock();
        DWORD bytes = 0;
        ULONG_PTR key = 0;
        OVERLAPPED* overlapped = nullptr;
        const BOOL ok = GetQueuedCompletionStatus(port, &bytes, &key, &overlapped, kLingerMs);
        const DWORD error = ok ? 0 : GetLastError();
        lock.lock();
        if (--idle_ == 0)
            WakeMonitor();  // every worker busy: the monitor watches for a stuck one
        if (overlapped == nullptr) {
            // Beyond the base pool an idle worker ends.
            if (!ok && error == WAIT_TIMEOUT && !lasting)
                break;
            continue;
        }
        if (overlapped != &turnMarker) {
            ReceiveDone(lock, CONTAINING_RECORD(overlapped, Receive, overlapped), ok != FALSE, bytes, lasting);
            continue;
        }
        if (key != 0)
            Serve(lock, static_cast<Id>(key), lasting);
    }
    --workers_;
    LeaveLocked();
}

void IoLoop::RunMonitor() noexcept
{
    std::vector<WSAPOLLFD> fds;
    std::vector<Id> ids;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (Finished())
            break;
        fds.clear();
        ids.clear();
        fds.push_back(WSAPOLLFD{static_cast<SOCKET>(wake_.Handle()), POLLRDNORM, 0});
        ids.push_back(0);
        for (const auto& [id, e] : entries_) {
            if (!e.write || e.busy)
                continue;
            fds.push_back(WSAPOLLFD{static_cast<SOCKET>(e.socket), POLLWRNORM, 0});
            ids.push_back(id);
        }
        const bool watch = idle_ == 0;
        monitorWaiting_ = true;
        lock.unlock();
        const int n = WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), watch ? static_cast<INT>(kStarvedMs) : -1);
        lock.lock();
        monitorWaiting_ = false;
        if (n > 0) {
            if (fds[0].revents != 0)
                wake_.Drain();
            for (std::size_t i = 1; i < fds.size(); ++i) {
                if (fds[i].revents == 0)
                    continue;
                auto it = entries_.find(ids[i]);
                if (it != entries_.end() && it->second.write && !it->second.busy) {
                    try {
                        Schedule(it->first, it->second);
                    } catch (...) {
                    }
                }
            }
        } else if (n < 0) {
            // A socket closed under the wait; the next turn waits on the registrations left.
            lock.unlock();
            Sleep(1);
            lock.lock();
        }
        wakePending_ = false;
        // Receives that temporary workers left to post.
        for (const Id id : toPost_) {
            auto it = entries_.find(id);
            if (it != entries_.end() && !it->second.busy && it->second.state == ReceiveState::Idle)
                PostReceive(id, it->second);
        }
        toPost_.clear();
        if (n == 0 && watch && idle_ == 0 && workers_ < kMaxWorkers)
            StartWorkerLocked();
    }
    LeaveLocked();
}

}  // namespace transport
