// What one connection's callbacks show when a protocol library delivers them on its own threads:
// whether two of them overlapped, whether a message came before the connection was up or after it
// was lost, and how many messages came; and a gate at which its message calls can be held.
//
// Threads: Message, Event and the reference counts are called on the library's threads, the rest
// on the test's. Lock: mutex_ is a leaf; a held message call waits on it at the gate.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace skbrow_test {

class CallbackWatch {
public:
    explicit CallbackWatch(std::chrono::milliseconds waitLimit);

    // The library's calls.
    std::uint32_t AddReference();
    std::uint32_t ReleaseReference();
    void Message();  // counts the message, then waits while the gate is held
    void Event(bool connected, bool lost);

    // The test's.
    void Hold(bool held);
    bool WaitConnected();
    bool WaitInGate();
    bool WaitMessages(std::size_t count);
    bool WaitReleased();  // only the test's own reference is left
    bool Overlapped() const { return overlapped_; }
    bool Misordered();

private:
    template <class Pred>
    bool Wait(Pred pred)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, waitLimit_, pred);
    }
    void Enter();
    void Leave() { inside_.fetch_sub(1); }

    const std::chrono::milliseconds waitLimit_;
    std::atomic<std::uint32_t> refs_{1};  // the test's own
    std::atomic<int> inside_{0};
    std::atomic<bool> overlapped_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool connected_ = false;
    bool lost_ = false;
    bool misordered_ = false;
    std::size_t messages_ = 0;
    int inGate_ = 0;
};

}  // namespace skbrow_test
