#include <winsock2.h>

#include "platform/transport/DirectoryPoller.h"

#include "platform/transport/LibraryThread.h"
#include "platform/transport/ResultCodes.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace transport {

DirectoryPoller& DirectoryPoller::Instance()
{
    static DirectoryPoller* poller = new DirectoryPoller();
    return *poller;
}

void DirectoryPoller::Submit(std::shared_ptr<DirectoryAsk> ask)
{
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(ask));
    if (running_) {
        if (polling_ && !wakePending_)
            wakePending_ = wake_.Signal();
        return;
    }
    try {
        if (!wake_.Open())
            throw std::system_error(WSAGetLastError(), std::system_category(), "wake socket");
        StartLibraryThread([this] { Run(); });
    } catch (...) {
        wake_.Close();
        queue_.pop_back();
        throw;
    }
    running_ = true;
    wakePending_ = false;
}

void DirectoryPoller::Run() noexcept
{
    std::vector<Running> active;
    std::vector<std::pair<std::shared_ptr<DirectoryAsk>, std::int32_t>> ended;
    std::vector<WSAPOLLFD> fds;
    for (;;) {
        std::vector<std::shared_ptr<DirectoryAsk>> fresh;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Nothing left: the thread ends at once, so the library can unload.
            if (queue_.empty() && active.empty()) {
                running_ = false;
                wake_.Close();
                return;
            }
            fresh.swap(queue_);
        }
        for (std::shared_ptr<DirectoryAsk>& ask : fresh) {
            Running r;
            r.ask = std::move(ask);
            std::int32_t code = kSuccess;
            if (Begin(r, code))
                active.push_back(std::move(r));
            else
                ended.emplace_back(std::move(r.ask), code);
        }
        for (auto& e : ended)
            e.first->Done(e.second);
        ended.clear();
        if (active.empty())
            continue;

        fds.clear();
        fds.push_back(WSAPOLLFD{static_cast<SOCKET>(wake_.Handle()), POLLRDNORM, 0});
        Clock::time_point first = active.front().deadline;
        for (const Running& r : active) {
            fds.push_back(WSAPOLLFD{static_cast<SOCKET>(r.sock.Handle()),
                                    static_cast<SHORT>(r.step == Step::Receiving ? POLLRDNORM : POLLWRNORM), 0});
            first = std::min(first, r.deadline);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(first - Clock::now()).count() + 1;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!queue_.empty())
                continue;
            polling_ = true;
        }
        const int n =
            WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), static_cast<INT>(std::max<long long>(left, 0)));
        {
            std::lock_guard<std::mutex> lock(mutex_);
            polling_ = false;
            wakePending_ = false;
        }
        wake_.Drain();
        const Clock::time_point now = Clock::now();
        std::size_t kept = 0;
        for (std::size_t i = 0; i < active.size(); ++i) {
            Running& r = active[i];
            const short revents = n > 0 ? fds[i + 1].revents : 0;
            std::int32_t code = kSuccess;
            bool going;
            if (revents != 0)
                going = Advance(r, revents, code);
            else if (now >= r.deadline)
                going = Failed(r, kTimeout, code);
            else
                going = true;
            if (going) {
                if (kept != i)
                    active[kept] = std::move(r);
                ++kept;
            } else {
                ended.emplace_back(std::move(r.ask), code);
            }
        }
        active.resize(kept);
        for (auto& e : ended)
            e.first->Done(e.second);
        ended.clear();
    }
}

bool DirectoryPoller::Begin(Running& r, std::int32_t& code)
{
    try {
        code = r.ask->Prepare(r.at, r.timeoutMs);
    } catch (...) {
        code = kNotConnected;
    }
    if (code != kSuccess)
        return false;
    r.sock = r.ask->kept_.Take(r.at);
    r.reused = r.sock.Valid();
    if (r.reused && r.sock.SetNonBlocking() != kSuccess) {
        r.reused = false;
        r.sock = TcpSocket();
    }
    return Attempt(r, code);
}

bool DirectoryPoller::Attempt(Running& r, std::int32_t& code)
{
    r.sent = 0;
    r.deadline = Clock::now() + std::chrono::milliseconds(r.timeoutMs);
    if (r.reused) {
        r.out = r.ask->query_;
        r.step = Step::Sending;
        return Send(r, code);
    }
    r.out = r.ask->opening_;
    r.out.insert(r.out.end(), r.ask->query_.begin(), r.ask->query_.end());
    bool pending = false;
    std::int32_t failure = kSuccess;
    r.sock = TcpSocket::StartConnect(r.at, pending, failure);
    if (!r.sock.Valid()) {
        code = failure;
        return false;
    }
    if (pending) {
        r.step = Step::Connecting;
        return true;
    }
    r.step = Step::Sending;
    return Send(r, code);
}

bool DirectoryPoller::Advance(Running& r, short revents, std::int32_t& code)
{
    switch (r.step) {
    case Step::Connecting: {
        if ((revents & (POLLWRNORM | POLLERR | POLLHUP | POLLNVAL)) == 0)
            return true;
        const std::int32_t failure = r.sock.FinishConnect((revents & POLLWRNORM) != 0);
        if (failure != kSuccess) {
            code = failure;  // a new connection: nothing to retry
            return false;
        }
        // The answer's bound starts once connected, as for a blocking ask.
        r.deadline = Clock::now() + std::chrono::milliseconds(r.timeoutMs);
        r.step = Step::Sending;
        return Send(r, code);
    }
    case Step::Sending:
        return Send(r, code);
    case Step::Receiving:
        return Receive(r, code);
    }
    return true;
}

bool DirectoryPoller::Failed(Running& r, std::int32_t failure, std::int32_t& code)
{
    // A directory that is slow or speaks wrongly is not a connection that went stale.
    if (!r.reused || failure == kTimeout || failure == kProtocolError) {
        code = failure;
        return false;
    }
    r.reused = false;
    r.sock = TcpSocket();
    r.ask->Restart();
    return Attempt(r, code);
}

bool DirectoryPoller::Send(Running& r, std::int32_t& code)
{
    while (r.sent < r.out.size()) {
        std::int32_t failure = kSuccess;
        const long n = r.sock.TrySend(r.out.data() + r.sent, r.out.size() - r.sent, failure);
        if (n < 0)
            return Failed(r, failure, code);
        if (n == 0)
            return true;  // TCP takes nothing now: wait until writable
        r.sent += static_cast<std::size_t>(n);
    }
    r.step = Step::Receiving;
    return Receive(r, code);
}

bool DirectoryPoller::Receive(Running& r, std::int32_t& code)
{
    std::uint8_t buffer[4096];
    for (;;) {
        std::int32_t failure = kSuccess;
        const long got = r.sock.TryReceive(buffer, sizeof buffer, failure);
        if (got == TcpSocket::kWouldBlock)
            return true;
        if (got < 0)
            return Failed(r, failure == kSuccess ? kNotConnected : failure, code);
        if (got == 0)
            return Failed(r, kPeerClosed, code);
        const int state = r.ask->Feed(buffer, static_cast<std::size_t>(got));
        if (state < 0)
            return Failed(r, kProtocolError, code);
        if (state > 0) {
            if (!r.ask->Leftover() && r.sock.SetBlocking() == kSuccess)
                r.ask->kept_.Keep(r.at, std::move(r.sock));
            code = kSuccess;
            return false;
        }
    }
}

}  // namespace transport
