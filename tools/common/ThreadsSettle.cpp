#include "tools/common/ThreadsSettle.h"

#include <windows.h>
#include <tlhelp32.h>

namespace toolcommon {

std::size_t ProcessThreads()
{
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    const DWORD self = GetCurrentProcessId();
    std::size_t count = 0;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        count += entry.th32OwnerProcessID == self ? 1 : 0;
    CloseHandle(snapshot);
    return count;
}

ThreadsSettle::ThreadsSettle()
    : baseline_(ProcessThreads())
{
}

void ThreadsSettle::Wait(std::size_t staying, std::chrono::milliseconds limit) const
{
    // No handle of the libraries' threads is ours to wait on: look again every few milliseconds.
    // Threads still there once the count has held for a while wait on something of their own
    // (a kept connection's idle time, say) and are not ending now.
    constexpr std::chrono::milliseconds kHeld(50);
    const auto start = std::chrono::steady_clock::now();
    auto changed = start;
    std::size_t last = ProcessThreads();
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (last <= baseline_ + staying || now - changed >= kHeld || now - start >= limit)
            return;
        Sleep(5);
        const std::size_t count = ProcessThreads();
        if (count != last) {
            last = count;
            changed = std::chrono::steady_clock::now();
        }
    }
}

}  // namespace toolcommon
