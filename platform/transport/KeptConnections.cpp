/*
 * Passes idle connections from one query to the next and closes those not taken in time. Keep
 * files a socket under its endpoint and starts the reaper if none runs; Take removes the entry, so
 * the caller becomes the sole owner. Reap sleeps until the oldest entry expires and ends when the
 * list is empty.
 */
#include "platform/transport/KeptConnections.h"

#include "platform/transport/LibraryThread.h"

#include <utility>

namespace transport {

namespace {

bool Same(const Endpoint& a, const Endpoint& b) { return a.ipv4 == b.ipv4 && a.port == b.port; }

}  // namespace

TcpSocket KeptConnections::Take(const Endpoint& at)
{
    TcpSocket sock;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = kept_.begin(); it != kept_.end(); ++it) {
            if (!Same(it->at, at))
                continue;
            // The limit is strict, matching the >= in Reap: with 4000 ms, an entry aged 3999 ms is
            // usable and one aged 4000 ms is not. A stale entry is erased as well and leaves sock
            // invalid.
            const bool fresh = Clock::now() - it->since < idle_;
            if (fresh)
                sock = std::move(it->socket);
            kept_.erase(it);
            break;
        }
    }
    // A directory answers only when asked: anything to read means it closed (or went wrong).
    if (sock.Valid() && sock.WaitReadable(0) != 0)
        return TcpSocket();
    return sock;
}

void KeptConnections::Keep(const Endpoint& at, TcpSocket sock)
{
    // Declared outside the locked block so that a displaced socket is destroyed after the mutex is
    // released.
    TcpSocket replaced;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        bool found = false;
        for (Idle& i : kept_) {
            if (Same(i.at, at)) {
                replaced = std::move(i.socket);
                i.socket = std::move(sock);
                i.since = Clock::now();
                found = true;
                break;
            }
        }
        if (!found)
            kept_.push_back(Idle{at, std::move(sock), Clock::now()});
        if (!reaping_) {
            try {
                StartLibraryThread([this] { Reap(); });
                // Reap needs mutex_ first, so it cannot clear the flag before it is set here.
                reaping_ = true;
            } catch (...) {
                // Without a reaper nothing is kept (none was: the reaper runs while any is).
                replaced = std::move(kept_.back().socket);
                kept_.pop_back();
            }
        }
    }
    changed_.notify_all();
}

void KeptConnections::CloseAll()
{
    std::vector<Idle> closing;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing.swap(kept_);
    }
    changed_.notify_all();
}

std::size_t KeptConnections::Count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return kept_.size();
}

void KeptConnections::Reap() noexcept
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!kept_.empty()) {
        Clock::time_point first = kept_.front().since;
        for (const Idle& i : kept_)
            if (i.since < first)
                first = i.since;
        // A notify ends the wait early, so expiry is tested again below. With 4000 ms, sockets
        // kept at 0 and 1500 ms expire at 4000 and 5500 ms.
        changed_.wait_until(lock, first + idle_);
        std::vector<Idle> expired;
        const Clock::time_point now = Clock::now();
        for (auto it = kept_.begin(); it != kept_.end();) {
            if (now - it->since >= idle_) {
                expired.push_back(std::move(*it));
                it = kept_.erase(it);
            } else {
                ++it;
            }
        }
        lock.unlock();
        expired.clear();  // closed without the lock
        lock.lock();
    }
    // Cleared under the same hold of the lock that saw the list empty, so a later Keep knows it
    // must start a new reaper.
    reaping_ = false;
}

}  // namespace transport
