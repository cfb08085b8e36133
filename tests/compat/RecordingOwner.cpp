/*
 * Records what a client socket tells its owner, so that a test thread can wait for events and
 * check them afterwards. Callbacks append to the lists under one mutex and then signal one
 * condition variable, on which the waits re-check their predicates. The getters return copies, so
 * callbacks may go on meanwhile. Hooks and the test exception run after the mutex is released, so
 * a hook may close the socket and cause further reports on the same thread.
 */
#include "RecordingOwner.h"

#include <algorithm>
#include <stdexcept>

namespace compat_test {

// The predicate runs with the mutex held, so it must read the members directly; calling Reports()
// or States() there would lock the mutex twice.
template <class Predicate>
bool RecordingOwner::WaitFor(Predicate predicate, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, predicate);
}

void RecordingOwner::OnReceive(const qv::veltoXT::compat::BufferView& data, qv::vks::Status& status)
{
    status.SetSuccess();
    bool throwNow = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.emplace_back(data.data, data.data + data.size);
        throwNow = throwOnReceive_;
    }
    changed_.notify_all();
    if (throwNow)
        throw std::runtime_error("malformed reply");
}

void RecordingOwner::OnStateChange(std::uint32_t state, const qv::vks::Status& stateStatus, qv::vks::Status& status)
{
    status.SetSuccess();
    StateReport report{state, static_cast<std::uint32_t>(stateStatus.Code()), GetCurrentThreadId()};
    std::function<void(const StateReport&, std::size_t)> hook;
    std::size_t index = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        reports_.push_back(report);
        // Taken under the same lock as the append, so each report has its own index even when
        // callbacks overlap.
        index = reports_.size() - 1;
        hook = hook_;
    }
    // Waiters wake before the hook runs, so a test may continue while the hook is still busy.
    changed_.notify_all();
    if (hook)
        hook(report, index);
}

void RecordingOwner::OnNotify(std::uintptr_t, qv::vks::Status& status) { status.SetSuccess(); }

std::uint32_t RecordingOwner::Release()
{
    // Notify under the mutex so that a waiter that saw the count above 1 cannot miss this.
    std::unique_lock<std::mutex> lock(mutex_);
    const std::uint32_t count = PolicyCount();
    // The last release destroys the object and its mutex with it, so the lock must be given up
    // first. With no other holder left, there is no waiter to notify.
    if (count == 1) {
        lock.unlock();
        return RefCountedImplementation::Release();
    }
    const std::uint32_t left = RefCountedImplementation::Release();
    changed_.notify_all();
    return left;
}

void RecordingOwner::SetHook(std::function<void(const StateReport&, std::size_t)> hook)
{
    std::lock_guard<std::mutex> lock(mutex_);
    hook_ = std::move(hook);
}

void RecordingOwner::SetThrowOnReceive(bool value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    throwOnReceive_ = value;
}

std::vector<StateReport> RecordingOwner::Reports()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return reports_;
}

std::vector<std::uint32_t> RecordingOwner::States()
{
    std::vector<std::uint32_t> states;
    for (const StateReport& report : Reports())
        states.push_back(report.state);
    return states;
}

std::vector<std::vector<std::uint8_t>> RecordingOwner::Messages()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
}

bool RecordingOwner::WaitForState(std::uint32_t state, std::size_t count, std::chrono::milliseconds timeout)
{
    return WaitFor(
        [&] {
            return static_cast<std::size_t>(std::count_if(reports_.begin(), reports_.end(), [&](const StateReport& r) {
                       return r.state == state;
                   })) >= count;
        },
        timeout);
}

bool RecordingOwner::WaitForMessages(std::size_t count, std::chrono::milliseconds timeout)
{
    return WaitFor([&] { return messages_.size() >= count; }, timeout);
}

bool RecordingOwner::WaitForSoleReference(std::chrono::milliseconds timeout)
{
    return WaitFor([&] { return PolicyCount() == 1; }, timeout);
}

}  // namespace compat_test
