/*
 * Takes the readings one after the other on the calling thread, so they lie close together but do
 * not describe a single instant. A reading that fails leaves zero in its field, and the rest are
 * still taken.
 */
#include "ProcessFigures.h"

#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

namespace scalebench {

namespace {

std::uint32_t CountThreads()
{
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    const DWORD self = GetCurrentProcessId();
    std::uint32_t n = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        // The snapshot lists the threads of the whole system, so those of other processes are
        // passed over.
        if (entry.th32OwnerProcessID == self)
            ++n;
        entry.dwSize = sizeof entry;
    }
    CloseHandle(snapshot);
    return n;
}

std::uint64_t CommittedPrivateBytes()
{
    std::uint64_t total = 0;
    MEMORY_BASIC_INFORMATION info{};
    const char* at = nullptr;
    while (VirtualQuery(at, &info, sizeof info) == sizeof info) {
        // Leaves out mapped files and program images, as well as address space that is only
        // reserved.
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE)
            total += info.RegionSize;
        const char* next = static_cast<const char*>(info.BaseAddress) + info.RegionSize;
        // An address that does not advance means the walk has wrapped round; stopping here
        // prevents an endless loop.
        if (next <= at)
            break;
        at = next;
    }
    return total;
}

}  // namespace

ProcessFigures ProcessFigures::Now()
{
    ProcessFigures f;
    f.threads = CountThreads();
    DWORD handles = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &handles))
        f.handles = handles;
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        f.workingSet = counters.WorkingSetSize;
    f.privateCommitted = CommittedPrivateBytes();
    return f;
}

}  // namespace scalebench
