// A receiver for SKSOCK.dll's sockets that records what the library delivers, for tests to wait on.
#pragma once

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "qv/veltoXT/compat/LegacySocketLibrary.h"

namespace sksocktest {

using Bytes = std::vector<std::uint8_t>;
constexpr std::chrono::seconds kWaitLimit(10);

class TestReceiver final : public qv::veltoXT::compat::IVeltoSocketReceiver {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    void STDMETHODCALLTYPE OnMessage(const qv::vks::SharedBuffer& message) override;
    void STDMETHODCALLTYPE OnEvent(int32_t event, int32_t code) override;
    void STDMETHODCALLTYPE OnNotify(int32_t code) override;

    // Waits until the event arrived; its code, or false on time-out.
    bool WaitForEvent(int32_t event, int32_t* code = nullptr);
    bool WaitForMessages(std::size_t count);
    // Waits until only the test's own reference is left.
    bool WaitForCount(ULONG count);

    std::vector<std::pair<int32_t, int32_t>> Events();
    std::vector<Bytes> Messages();
    // From now on also keeps the buffer of each message of at most upTo bytes, as a receiver may.
    void KeepBuffers(std::size_t upTo = SIZE_MAX);
    // What the kept buffers hold now, and the capacity of each one's block.
    std::vector<Bytes> KeptBuffers();
    std::vector<std::uint32_t> KeptCapacities();
    // True when some callback ran on the given thread.
    bool CalledOn(std::thread::id id);
    ULONG Count();

private:
    template <class Pred>
    bool Wait(Pred pred)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kWaitLimit, pred);
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    ULONG refs_ = 1;  // the test's own
    std::vector<std::pair<int32_t, int32_t>> events_;
    std::vector<Bytes> messages_;
    std::size_t keepUpTo_ = 0;
    bool keep_ = false;
    std::vector<qv::vks::SharedBuffer> kept_;
    std::vector<std::thread::id> threads_;
};

}  // namespace sksocktest
