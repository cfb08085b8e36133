#include <windows.h>
#include <tlhelp32.h>

#include "tests/support/ModuleThreads.h"

#include <cstdint>

namespace skbrow_test {

namespace {

using QueryThread = LONG(WINAPI*)(HANDLE, ULONG, PVOID, ULONG, PULONG);
constexpr ULONG kThreadStartAddress = 9;  // ThreadQuerySetWin32StartAddress

struct ScopedHandle {
    HANDLE h;
    ~ScopedHandle()
    {
        if (h != nullptr && h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
};

}  // namespace

std::size_t ThreadsStartedIn(const wchar_t* name)
{
    HMODULE module = GetModuleHandleW(name);
    if (module == nullptr)
        return 0;
    const auto base = reinterpret_cast<std::uintptr_t>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const std::uintptr_t end = base + nt->OptionalHeader.SizeOfImage;
    auto query = reinterpret_cast<QueryThread>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationThread")));
    if (query == nullptr)
        return 0;
    ScopedHandle snapshot{CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0)};
    if (snapshot.h == INVALID_HANDLE_VALUE)
        return 0;
    std::size_t count = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot.h, &entry); more; more = Thread32Next(snapshot.h, &entry)) {
        if (entry.th32OwnerProcessID != GetCurrentProcessId())
            continue;
        ScopedHandle thread{OpenThread(THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID)};
        if (thread.h == nullptr)
            continue;
        void* start = nullptr;
        if (query(thread.h, kThreadStartAddress, &start, sizeof start, nullptr) != 0)
            continue;
        const auto at = reinterpret_cast<std::uintptr_t>(start);
        if (at >= base && at < end)
            ++count;
    }
    return count;
}

std::size_t ProcessThreads()
{
    ScopedHandle snapshot{CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0)};
    if (snapshot.h == INVALID_HANDLE_VALUE)
        return 0;
    std::size_t count = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot.h, &entry); more; more = Thread32Next(snapshot.h, &entry))
        count += entry.th32OwnerProcessID == GetCurrentProcessId() ? 1 : 0;
    return count;
}

std::size_t ThreadsStartedInSettleTo(const wchar_t* name, std::size_t limit, std::chrono::milliseconds waitLimit)
{
    const auto until = std::chrono::steady_clock::now() + waitLimit;
    std::size_t threads = ThreadsStartedIn(name);
    while (threads > limit && std::chrono::steady_clock::now() < until) {
        Sleep(20);
        threads = ThreadsStartedIn(name);
    }
    return threads;
}

}  // namespace skbrow_test
