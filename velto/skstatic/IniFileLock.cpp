#include "velto/skstatic/IniFileLock.h"

#include <windows.h>
#include <sddl.h>

namespace velto {
namespace skstatic {

namespace {

// Everyone may wait on and release the lock; only the system and administrators may do more.
const wchar_t kMutexSecurity[] = L"D:(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x00100001;;;WD)";

HANDLE OpenNamedMutex(const std::wstring& name)
{
    SECURITY_ATTRIBUTES sa;
    sa.nLength = sizeof sa;
    sa.bInheritHandle = FALSE;
    sa.lpSecurityDescriptor = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(kMutexSecurity, SDDL_REVISION_1, &descriptor, nullptr))
        sa.lpSecurityDescriptor = descriptor;
    const DWORD access = SYNCHRONIZE | MUTEX_MODIFY_STATE;
    // Global first, so that services and users of all sessions share one lock.
    HANDLE mutex = CreateMutexExW(&sa, (L"Global\\" + name).c_str(), 0, access);
    if (!mutex)
        mutex = CreateMutexExW(&sa, (L"Local\\" + name).c_str(), 0, access);
    if (descriptor)
        LocalFree(descriptor);
    return mutex;
}

}  // namespace

std::wstring IniFileLock::MutexName(const std::string& path)
{
    uint64_t hash = 14695981039346656037ull;  // FNV-1a over the path without ASCII case
    for (char c : path) {
        const unsigned char u = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        hash = (hash ^ u) * 1099511628211ull;
    }
    std::wstring name = L"Quorvane.IniFile.";
    for (int shift = 60; shift >= 0; shift -= 4)
        name += L"0123456789ABCDEF"[(hash >> shift) & 0xF];
    return name;
}

IniFileLock::IniFileLock(const std::string& path, uint32_t timeoutMs)
    : mutex_(OpenNamedMutex(MutexName(path))),
      held_(false)
{
    if (!mutex_.IsValid())
        return;
    const DWORD rc = WaitForSingleObject(mutex_.Get(), timeoutMs);
    held_ = rc == WAIT_OBJECT_0 || rc == WAIT_ABANDONED;
}

IniFileLock::~IniFileLock()
{
    if (held_)
        ReleaseMutex(mutex_.Get());
}

}  // namespace skstatic
}  // namespace velto
