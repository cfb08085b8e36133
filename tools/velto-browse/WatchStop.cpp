#include "WatchStop.h"

#include <chrono>
#include <cstdio>
#include <mutex>

namespace {

// Lock order: handlerLock, then outputLock. handlerLock is held by a handler for its whole run
// and guards `active`; outputLock is held while one line is written.
std::mutex handlerLock;
std::timed_mutex outputLock;
WatchStop* active = nullptr;

constexpr DWORD kGraceMs = 1000;

}  // namespace

// The watcher's thread may meanwhile be blocked in a browse or writing a line.
BOOL WINAPI WatchStop::OnControl(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    const std::lock_guard<std::mutex> hold(handlerLock);
    if (active == nullptr)
        return FALSE;
    SetEvent(active->stop_.Get());
    if (WaitForSingleObject(active->finished_.Get(), kGraceMs) == WAIT_OBJECT_0)
        return TRUE;
    // Still in a browse: end between two lines (a write blocked on a full pipe is not waited for long).
    const bool between = outputLock.try_lock_for(std::chrono::seconds(2));
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 0);
    if (between)
        outputLock.unlock();
    return TRUE;
}

WatchStop::WatchStop()
{
    {
        const std::lock_guard<std::mutex> hold(handlerLock);
        active = this;
    }
    SetConsoleCtrlHandler(OnControl, TRUE);
}

WatchStop::~WatchStop()
{
    SetEvent(finished_.Get());  // first: a handler waiting for it returns and lets handlerLock go
    SetConsoleCtrlHandler(OnControl, FALSE);
    const std::lock_guard<std::mutex> hold(handlerLock);
    active = nullptr;
}

void WatchStop::PrintLine(const std::string& line)
{
    const std::lock_guard<std::timed_mutex> hold(outputLock);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
