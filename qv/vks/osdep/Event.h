#pragma once
// A Windows event, auto- or manual-reset. Any thread may set, reset or wait on it; the wrapper
// adds no locking of its own. System failures raise WinError.
#include <cstdint>

namespace qv {
namespace vks {
namespace osdep {

class Event {
public:
    Event(bool manualReset, bool initialState);
    ~Event();
    Event(Event&& other) noexcept;
    Event& operator=(Event&& other) noexcept;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    // Waits without limit.
    void Wait();
    // True when signalled, false when the time ran out.
    bool Wait(uint32_t milliseconds);
    bool IsSet() { return Wait(0); }
    // Closes the handle; the event can no longer be used.
    void Close() noexcept;

    // The HANDLE, for APIs that wait on it; null after Close.
    void* GetHandle() const noexcept { return handle_; }

    static constexpr uint32_t kMaxWaitEvents = 64;

private:
    void* handle_;
};

// Waits for up to 64 events. Answers -1 on timeout or failure (including a count of 0 or above
// 64, or a closed event), 0 when waitAll is set and all are signalled, otherwise the index of
// the signalled event. 0xFFFFFFFF milliseconds waits without limit.
int32_t WaitForEvents(uint32_t count, Event* const events[], bool waitAll, uint32_t milliseconds);

}  // namespace osdep
}  // namespace vks
}  // namespace qv
