// A socket owner that records every report it gets, for tests to wait on and inspect.
#pragma once

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "qv/veltoXT/compat/ClientSocketManager.h"
#include "qv/veltoXT/compat/ISocketOwner.h"
#include "qv/vks/RefCountedImplementation.h"

namespace compat_test {

struct StateReport {
    std::uint32_t state;
    std::uint32_t code;
    DWORD thread;
};

class RecordingOwner final
    : public qv::vks::RefCountedImplementation<qv::veltoXT::compat::ISocketOwner, qv::vks::RefCountedThreadSafePolicy> {
public:
    using Clock = std::chrono::steady_clock;

    void OnReceive(const qv::veltoXT::compat::BufferView& data, qv::vks::Status& status) override;
    void OnStateChange(std::uint32_t state, const qv::vks::Status& stateStatus, qv::vks::Status& status) override;
    void OnNotify(std::uintptr_t value, qv::vks::Status& status) override;
    std::uint32_t Release() override;

    // Called inside OnStateChange after the report is recorded, with the report's index.
    void SetHook(std::function<void(const StateReport&, std::size_t)> hook);
    // Makes OnReceive throw after recording the message.
    void SetThrowOnReceive(bool value);
    // Holds a manager reference until the owner is destroyed, as a browser does.
    void Keep(qv::vks::RefPtr<qv::veltoXT::compat::ClientSocketManager> manager) { manager_ = std::move(manager); }

    std::vector<StateReport> Reports();
    std::vector<std::uint32_t> States();
    std::vector<std::vector<std::uint8_t>> Messages();

    // Waits until count reports of state have arrived.
    bool WaitForState(std::uint32_t state, std::size_t count, std::chrono::milliseconds timeout);
    bool WaitForMessages(std::size_t count, std::chrono::milliseconds timeout);
    // Waits until the caller's reference is the only one left (every socket let go).
    bool WaitForSoleReference(std::chrono::milliseconds timeout);

private:
    template <class Predicate>
    bool WaitFor(Predicate predicate, std::chrono::milliseconds timeout);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<StateReport> reports_;
    std::vector<std::vector<std::uint8_t>> messages_;
    std::function<void(const StateReport&, std::size_t)> hook_;
    bool throwOnReceive_ = false;
    qv::vks::RefPtr<qv::veltoXT::compat::ClientSocketManager> manager_;
};

}  // namespace compat_test
