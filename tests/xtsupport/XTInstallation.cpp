/*
 * Puts a copy of a library file where a test needs it and sets the registry value that goes with
 * the chosen place. The constructor creates the folder, writes or clears the value, then copies;
 * the destructor clears the value and deletes the copy unless that very file is still loaded. The
 * value is machine-wide, so two objects alive at once would overwrite each other's setting.
 */
#include "XTInstallation.h"

#include <windows.h>

#include <chrono>

#include <vector>

#include "qv/vks/StringBase.h"
#include "qv/vks/osdep/GetQVSharedDir.h"
#include "qv/vks/osdep/path.h"

namespace xt_test {

namespace {

const wchar_t kXTKey[] = L"Software\\Quorvane\\VeltoXT";

std::wstring ModulePath(HMODULE module)
{
    // 32768 wide characters hold the longest path Windows allows with its terminator. n leaves the
    // terminator out, and a failed call gives 0 and so an empty string.
    std::vector<wchar_t> buffer(32768);
    const DWORD n = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
    return std::wstring(buffer.data(), n);
}

}  // namespace

std::wstring ProgramDirectory()
{
    const std::wstring program = ModulePath(nullptr);
    return program.substr(0, program.rfind(L'\\'));
}

std::wstring SharedXTDirectory()
{
    const qv::vks::StringBase<> shared =
        qv::vks::osdep::JoinPath(qv::vks::osdep::GetQVSharedDir(), qv::vks::StringBase<>(L"Velto XT"));
    return std::wstring(shared.c_str(), shared.length());
}

void SetInstallDir(const std::wstring& folder)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kXTKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    // REG_SZ data is sized in bytes, terminator included: a folder of 5 characters takes 12.
    if (folder.empty())
        RegDeleteValueW(key, L"installDir");
    else
        RegSetValueExW(key, L"installDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                       static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

XTInstallation::XTInstallation(const std::wstring& library, Place place, const std::wstring& folder)
    : directory_(place == Place::SharedDirectory ? SharedXTDirectory() : folder)
{
    qv::vks::osdep::CreateDirectoriesForPath((directory_ + L"\\").c_str());
    SetInstallDir(place == Place::RegistryDirectory ? directory_ : std::wstring());
    // A copy still loaded from an earlier test stays; it is the same file.
    installed_ = CopyFileW(library.c_str(), File().c_str(), FALSE) != 0 ||
                 GetFileAttributesW(File().c_str()) != INVALID_FILE_ATTRIBUTES;
}

XTInstallation::~XTInstallation()
{
    SetInstallDir(std::wstring());
    if (LoadedXTCorePath() != File())
        DeleteFileW(File().c_str());
}

std::wstring LoadedXTCorePath()
{
    // GetModuleHandleW takes no reference, so asking does not itself keep the library loaded while
    // LoadedXTCorePathAfterUnload polls.
    HMODULE module = GetModuleHandleW(L"qvvxtcor.dll");
    return module ? ModulePath(module) : std::wstring();
}

std::wstring LoadedXTCorePathAfterUnload()
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (GetModuleHandleW(L"qvvxtcor.dll") != nullptr && std::chrono::steady_clock::now() < limit)
        Sleep(10);
    // After a timeout this is still the path, so a non-empty answer tells the caller that the
    // library stayed.
    return LoadedXTCorePath();
}

}  // namespace xt_test
