#include "Interrupt.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <mutex>

#include "Output.h"

namespace {

// Held by a handler while it uses the output, and by the guard's end while it lets the output
// go: the output is never used after the guard is gone.
std::mutex guardedMutex;
Output* guarded = nullptr;  // under guardedMutex

// Runs on a thread the system starts for the event, while the main thread may be blocked in a
// browse or writing a line (Output's lock orders the two).
BOOL WINAPI OnControl(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    std::lock_guard<std::mutex> lock(guardedMutex);
    if (Output* output = guarded) {
        output->CloseWithin(std::chrono::seconds(2));
        std::fputs("velto-browse: interrupted\n", stderr);
        std::fflush(stderr);
        // A browse under way may wait for its time-out: end the process without unloading.
        TerminateProcess(GetCurrentProcess(), kInterruptedExit);
    }
    return FALSE;
}

}  // namespace

InterruptGuard::InterruptGuard(Output& output)
{
    {
        std::lock_guard<std::mutex> lock(guardedMutex);
        guarded = &output;
    }
    SetConsoleCtrlHandler(OnControl, TRUE);
}

InterruptGuard::~InterruptGuard()
{
    SetConsoleCtrlHandler(OnControl, FALSE);
    // Waits for a handler under way, which ends the process.
    std::lock_guard<std::mutex> lock(guardedMutex);
    guarded = nullptr;
}
