#include "qv/veltoXT/machineDiscovery/RegisteredMachines.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>

#include "qv/vks/AnsiToWide.h"
#include "qv/vks/WideToAnsi.h"
#include "qv/vks/osdep/OSException.h"
#include "qv/vks/osdep/RegKey.h"
#include "qv/vks/osdep/ReleaseAssert.h"
#include "velto/skstatic/GetVeltoINIFilePath.h"
#include "velto/skstatic/IniDocument.h"
#include "velto/skstatic/IniFile.h"
#include "velto/skstatic/IniFileLock.h"

#define QV_SOURCE "qv\\veltoXT\\machineDiscovery\\RegisteredMachines"

namespace qv {
namespace veltoXT {
namespace machineDiscovery {

namespace {

using qv::vks::NarrowString;
using qv::vks::StringBase;
using qv::vks::osdep::RegKey;

const wchar_t kProductKey[] = L"Skerrit";
const wchar_t kVersionKey[] = L"4.0";
const wchar_t kListKey[] = L"Machines";
const char kSection[] = "Registered Machines";
// Readers that open the file wait this long for a change in progress (so that their open file
// does not hold up its replacement), then read anyway; changes wait IniFileLock's default.
const uint32_t kReaderWaitMs = 1000;

// "Skerrit\4.0\Machines", below the "Software\Quorvane\" that RegKey prefixes.
StringBase<> ListKeyPath()
{
    StringBase<> path(kProductKey);
    path += L"\\";
    path += kVersionKey;
    path += L"\\";
    path += kListKey;
    return path;
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r'; }

// A name that one key line of the file can hold. Names it refuses may still be registry subkeys.
bool IsFileMachineName(const wchar_t* name)
{
    const wchar_t* first = name;
    while (IsBlank(*first))
        ++first;
    if (*first == L'\0' || *first == L'[' || *first == L';')
        return false;
    for (const wchar_t* p = name; *p; ++p)
        if (*p == L'\r' || *p == L'\n' || *p == L'=' || *p == L'\\')
            return false;
    return true;
}

// A name that one subkey of the list key can hold: a "\" would name a deeper key.
bool IsRegistryMachineName(const wchar_t* name) { return name && *name && !std::wcschr(name, L'\\'); }

// The name's key in the file: false when no key line can hold it, when the ANSI code page would
// change it (two names would then share one key) or when it would read back as a part of a split
// value. Such names are looked up in the registry alone.
bool FileKey(const wchar_t* name, NarrowString& key)
{
    if (!IsFileMachineName(name))
        return false;
    try {
        const StringBase<> wide(name);
        NarrowString narrow = qv::vks::WideToAnsi(wide);
        if (!qv::vks::AnsiToWide(narrow).equalsExact(wide))
            return false;
        if (!velto::skstatic::IniDocument::IsStorableKeyName(std::string(narrow.c_str(), narrow.length())))
            return false;
        key.swap(narrow);
        return true;
    } catch (const qv::vks::osdep::OSException&) {
        return false;
    }
}

bool InRegistry(const wchar_t* name)
{
    try {
        StringBase<> path = ListKeyPath();
        path += L"\\";
        path += name;
        return RegKey::OpenIfPresent(RegKey::LocalMachine32, path, true) != nullptr;
    } catch (const qv::vks::osdep::OSException&) {
        return false;
    }
}

// A registration that could not write the file: a release assertion names the file and the
// system's reason (silent unless "ShowReleaseAsserts" asks for the event log or a message box),
// and reason keeps it for the thread's last error. False.
bool WriteFailed(const NarrowString& path, uint32_t error, uint32_t& reason)
{
    reason = error != 0 ? error : ERROR_WRITE_FAULT;
    std::string text = "velto.ini could not be written: ";
    text.append(path.c_str(), path.length());
    text += ": ";
    text += qv::vks::osdep::WinError(reason).what();
    char code[32];
    std::snprintf(code, sizeof code, " (0x%08X)", 0x80070000u | (reason & 0xFFFFu));
    text += code;
    qv::vks::osdep::ReleaseAssert(text.c_str(), QV_SOURCE, static_cast<uint32_t>(__LINE__));
    return false;
}

bool InFile(const NarrowString& path, const NarrowString& key)
{
    const velto::skstatic::IniFile ini(path, kSection, kReaderWaitMs);
    return ini.HasKey(ini.Section(), key);
}

}  // namespace

bool ZRP_IsRegisteredMachine(const wchar_t* name)
{
    if (!IsRegistryMachineName(name))
        return false;
    NarrowString key;
    if (FileKey(name, key)) {
        if (InFile(velto::skstatic::GetVeltoINIFilePath(), key))
            return true;
    }
    return InRegistry(name);
}

namespace {

// reason: the system's reason when the file could not be written, else left 0.
bool Register(const wchar_t* name, uint32_t& reason)
{
    if (!IsRegistryMachineName(name))
        return false;
    const NarrowString path = velto::skstatic::GetVeltoINIFilePath();
    const velto::skstatic::IniFileLock lock(std::string(path.c_str(), path.length()));
    if (ZRP_IsRegisteredMachine(name))
        return true;
    NarrowString key;
    if (!FileKey(name, key))
        return false;
    if (!lock.IsHeld())
        return WriteFailed(path, WAIT_TIMEOUT, reason);
    velto::skstatic::IniFile ini(path, kSection);
    if (ini.HasKey(ini.Section(), key))
        return true;
    if (!ini.SetBool(ini.Section(), key, true))
        return false;
    return ini.Save() || WriteFailed(path, ini.SaveError(), reason);
}

}  // namespace

bool ZRP_RegisterBrowserMachine(const wchar_t* name)
{
    uint32_t reason = 0;
    if (Register(name, reason))
        return true;
    // Set once the file and its lock are closed, so that nothing overwrites it.
    if (reason != 0)
        SetLastError(reason);
    return false;
}

void ZRP_UnregisterBrowserMachine(const wchar_t* name)
{
    if (!IsRegistryMachineName(name))
        return;
    NarrowString key;
    if (FileKey(name, key)) {
        const NarrowString path = velto::skstatic::GetVeltoINIFilePath();
        const velto::skstatic::IniFileLock lock(std::string(path.c_str(), path.length()));
        if (lock.IsHeld()) {
            velto::skstatic::IniFile ini(path, kSection);
            // Saved only when the key was there: an unknown name changes nothing.
            if (ini.HasKey(ini.Section(), key)) {
                ini.RemoveKey(ini.Section(), key);
                ini.Save();
            }
        }
    }
    try {
        RegKey list(RegKey::LocalMachine32, ListKeyPath(), false);
        list.DeleteSubKey(StringBase<>(name));
    } catch (const qv::vks::osdep::OSException&) {
    }
}

void ZRP_GetBrowserMachines(qv::vks::StringVector& out)
{
    out.clear();
    try {
        // Most machines have no legacy list at all.
        if (std::unique_ptr<RegKey> list = RegKey::OpenIfPresent(RegKey::LocalMachine32, ListKeyPath(), true)) {
            qv::vks::StringVector names = list->GetSubKeyNames();
            out.swap(names);
        }
    } catch (const qv::vks::osdep::OSException&) {
        out.clear();
    }

    const velto::skstatic::IniFile ini(velto::skstatic::GetVeltoINIFilePath(), kSection, kReaderWaitMs);
    qv::vks::Vector<NarrowString> keys;
    ini.GetKeys(ini.Section(), keys);
    for (const NarrowString& key : keys)
        out.push_back(qv::vks::AnsiToWide(key));
}

}  // namespace machineDiscovery
}  // namespace veltoXT
}  // namespace qv
