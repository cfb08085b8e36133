/*
 * Keeps received messages in arrival order behind one mutex and lets a test block until enough
 * have come in.
 */
#include "simnet/RequestLog.h"

#include <utility>

namespace simnet {

void RequestLog::Add(ServiceRequest request)
{
    {
        std::lock_guard<std::mutex> guard(mutex_);
        requests_.push_back(std::move(request));
    }
    // Notified after the lock is released, so a woken waiter need not block on it.
    added_.notify_all();
}

std::vector<ServiceRequest> RequestLog::Snapshot() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return requests_;
}

std::size_t RequestLog::Count() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return requests_.size();
}

bool RequestLog::WaitForCount(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested before waiting, so a count already reached returns at once.
    return added_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

void RequestLog::Clear()
{
    std::lock_guard<std::mutex> guard(mutex_);
    requests_.clear();
}

}  // namespace simnet
