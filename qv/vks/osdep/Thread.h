#pragma once
// Base of the library's threads: a subclass supplies Run, whose result is the thread's exit code.
// One owner drives a Thread object (Start, Join) and keeps it alive until Join has returned.
#include <cstdint>

namespace qv {
namespace vks {
namespace osdep {

class Thread {
public:
    Thread() noexcept;
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts Run on a new thread with the given stack size (0: the default). name, when not null,
    // is shown by an attached debugger. Raises WinError when the thread cannot be created or
    // resumed, InvalidOperation when the thread was started and not joined yet.
    void Start(const char* name, uint32_t stackSize);
    // Waits for the thread to end, closes its handle and clears started. Does nothing when the
    // thread was never started.
    void Join();

    bool IsStarted() const noexcept { return started_ != 0; }
    uint32_t GetThreadId() const noexcept { return threadId_; }
    // The Windows priority of one of the library's levels 0-8.
    int32_t GetMappedPriority(uint32_t level) const noexcept { return level < 9 ? priorityMap_[level] : 0; }

    // Tells a debugger the name of a thread (the debugger's naming exception, swallowed here).
    static void NameForDebugger(uint32_t threadId, const char* name) noexcept;

protected:
    // The thread's body, on the new thread. An exception escaping it is reported as unexpected
    // and ends the thread with its error code.
    virtual uint32_t Run() = 0;

private:
    static unsigned __stdcall Entry(void* self);

    void* handle_;
    uint32_t threadId_;
    uint8_t started_;
    int32_t priorityMap_[9];
};

}  // namespace osdep
}  // namespace vks
}  // namespace qv
