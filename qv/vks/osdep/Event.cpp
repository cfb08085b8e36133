// Owns a Windows event handle and turns failed system calls into WinError, while WaitForEvents
// reports failure as -1 instead. A null handle marks an event that was closed or moved from.
#define QV_SOURCE "qv\\vks\\osdep\\Event"
#include "qv/vks/osdep/Event.h"

#include "qv/vks/exception/Raise.h"
#include "qv/vks/osdep/OSException.h"

#include <windows.h>
#include <utility>

namespace qv {
namespace vks {
namespace osdep {

Event::Event(bool manualReset, bool initialState)
    : handle_(CreateEventA(nullptr, manualReset ? TRUE : FALSE, initialState ? TRUE : FALSE, nullptr))
{
    if (!handle_)
        QV_RAISE(WinError());
}

Event::~Event() { Close(); }

Event::Event(Event&& other) noexcept
    : handle_(other.handle_)
{
    other.handle_ = nullptr;
}

Event& Event::operator=(Event&& other) noexcept
{
    if (this != &other) {
        // Close() leaves handle_ null, so the swap hands null to other and the old event is not
        // kept alive there.
        Close();
        std::swap(handle_, other.handle_);
    }
    return *this;
}

void Event::Set()
{
    if (!SetEvent(handle_))
        QV_RAISE(WinError());
}

void Event::Reset()
{
    if (!ResetEvent(handle_))
        QV_RAISE(WinError());
}

void Event::Wait()
{
    if (WaitForSingleObject(handle_, INFINITE) == WAIT_FAILED)
        QV_RAISE(WinError());
}

// A successful wait consumes the signal of an auto-reset event, and so does IsSet(), which waits
// for 0 milliseconds.
bool Event::Wait(uint32_t milliseconds)
{
    const DWORD rc = WaitForSingleObject(handle_, milliseconds);
    if (rc == WAIT_FAILED)
        QV_RAISE(WinError());
    return rc == WAIT_OBJECT_0;
}

void Event::Close() noexcept
{
    if (handle_) {
        CloseHandle(handle_);
        handle_ = nullptr;
    }
}

int32_t WaitForEvents(uint32_t count, Event* const events[], bool waitAll, uint32_t milliseconds)
{
    if (count == 0 || count > Event::kMaxWaitEvents || !events)
        return -1;
    HANDLE handles[Event::kMaxWaitEvents];
    for (uint32_t i = 0; i < count; ++i) {
        // One missing or closed event fails the whole call before any waiting starts.
        if (!events[i] || !events[i]->GetHandle())
            return -1;
        handles[i] = events[i]->GetHandle();
    }
    const DWORD rc = WaitForMultipleObjects(count, handles, waitAll ? TRUE : FALSE, milliseconds);
    // With waitAll the offset carries no meaning, so 0 is answered; otherwise WAIT_OBJECT_0 + 2
    // gives index 2.
    if (rc >= WAIT_OBJECT_0 && rc < WAIT_OBJECT_0 + count)
        return waitAll ? 0 : static_cast<int32_t>(rc - WAIT_OBJECT_0);
    return -1;
}

}  // namespace osdep
}  // namespace vks
}  // namespace qv
