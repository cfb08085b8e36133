#include "tests/support/CallbackWatch.h"

namespace skbrow_test {

CallbackWatch::CallbackWatch(std::chrono::milliseconds waitLimit)
    : waitLimit_(waitLimit)
{
}

std::uint32_t CallbackWatch::AddReference() { return ++refs_; }

std::uint32_t CallbackWatch::ReleaseReference()
{
    std::uint32_t left;
    {
        std::lock_guard<std::mutex> lock(mutex_);  // a waiter between its check and its wait sees it
        left = --refs_;
    }
    changed_.notify_all();
    return left;
}

void CallbackWatch::Message()
{
    Enter();
    std::unique_lock<std::mutex> lock(mutex_);
    if (!connected_ || lost_)
        misordered_ = true;
    ++messages_;
    ++inGate_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !held_; });
    --inGate_;
    lock.unlock();
    Leave();
}

void CallbackWatch::Event(bool connected, bool lost)
{
    Enter();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (connected)
            connected_ = true;
        if (lost)
            lost_ = true;
    }
    changed_.notify_all();
    Leave();
}

void CallbackWatch::Hold(bool held)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = held;
    }
    changed_.notify_all();
}

bool CallbackWatch::WaitConnected()
{
    return Wait([this] { return connected_; });
}

bool CallbackWatch::WaitInGate()
{
    return Wait([this] { return inGate_ > 0; });
}

bool CallbackWatch::WaitMessages(std::size_t count)
{
    return Wait([this, count] { return messages_ >= count; });
}

bool CallbackWatch::WaitReleased()
{
    return Wait([this] { return refs_ == 1; });
}

bool CallbackWatch::Misordered()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return misordered_;
}

void CallbackWatch::Enter()
{
    if (inside_.fetch_add(1) != 0)
        overlapped_ = true;
}

}  // namespace skbrow_test
