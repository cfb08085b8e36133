#include "Interrupt.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>

#include "Output.h"

namespace {

std::atomic<Output*> guarded{nullptr};

// Runs on a thread the system starts for the event, while the main thread may be blocked in a
// browse or writing a line (Output's lock orders the two).
BOOL WINAPI OnControl(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    if (Output* output = guarded.load()) {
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
    guarded.store(&output);
    SetConsoleCtrlHandler(OnControl, TRUE);
}

InterruptGuard::~InterruptGuard()
{
    SetConsoleCtrlHandler(OnControl, FALSE);
    guarded.store(nullptr);
}
