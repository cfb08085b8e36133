#include "qv/vks/osdep/RegKey.h"

#include <windows.h>

#include <vector>

#include "qv/vks/exception/Raise.h"
#include "qv/vks/exception/Exception.h"
#include "qv/vks/osdep/OSException.h"

#define QV_SOURCE "qv\\vks\\osdep\\RegKey"

namespace qv {
namespace vks {
namespace osdep {

namespace {

const wchar_t kProductPrefix[] = L"Software\\Quorvane\\";

// Neither mask asks for the right to delete. Windows checks that right on the subkey being
// deleted, not on this handle.
const REGSAM kReadOnlyMask = READ_CONTROL | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS;  // 0x20009
const REGSAM kReadWriteMask = kReadOnlyMask | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;      // 0x2000F

HKEY AsHkey(void* key) { return static_cast<HKEY>(key); }

// RegOpenKeyExW's answer for the key; a selector outside 0..5 raises InvalidArgument.
LONG OpenKey(uint32_t root, const StringBase<>& relativePath, bool readOnly, HKEY& opened)
{
    HKEY predefined = nullptr;
    REGSAM view = 0;
    switch (root) {
    case RegKey::CurrentUser:
        predefined = HKEY_CURRENT_USER;
        break;
    case RegKey::LocalMachine:
        predefined = HKEY_LOCAL_MACHINE;
        break;
    case RegKey::ClassesRoot:
        predefined = HKEY_CLASSES_ROOT;
        break;
    case RegKey::Users:
        predefined = HKEY_USERS;
        break;
    case RegKey::LocalMachine32:
        predefined = HKEY_LOCAL_MACHINE;
        view = KEY_WOW64_32KEY;
        break;
    case RegKey::LocalMachine64:
        predefined = HKEY_LOCAL_MACHINE;
        view = KEY_WOW64_64KEY;
        break;
    default:
        QV_RAISE(exception::InvalidArgument());
    }

    const StringBase<> fullPath = StringBase<>(kProductPrefix) + relativePath;
    const REGSAM mask = (readOnly ? kReadOnlyMask : kReadWriteMask) | view;
    opened = nullptr;
    return RegOpenKeyExW(predefined, fullPath.c_str(), 0, mask, &opened);
}

}  // namespace

RegKey::RegKey(uint32_t root, const StringBase<>& relativePath, bool readOnly)
    : key_(nullptr)
{
    HKEY opened = nullptr;
    const LONG rc = OpenKey(root, relativePath, readOnly, opened);
    if (rc != ERROR_SUCCESS)
        QV_RAISE_AT(190, WinError(static_cast<uint32_t>(rc)));
    key_ = opened;
}

std::unique_ptr<RegKey> RegKey::OpenIfPresent(uint32_t root, const StringBase<>& relativePath, bool readOnly)
{
    HKEY opened = nullptr;
    const LONG rc = OpenKey(root, relativePath, readOnly, opened);
    if (rc == ERROR_FILE_NOT_FOUND)
        return nullptr;
    if (rc != ERROR_SUCCESS)
        QV_RAISE_AT(190, WinError(static_cast<uint32_t>(rc)));
    try {
        return std::unique_ptr<RegKey>(new RegKey(static_cast<void*>(opened)));
    } catch (...) {
        RegCloseKey(opened);
        throw;
    }
}

RegKey::~RegKey() { RegCloseKey(AsHkey(key_)); }

void RegKey::DeleteSubKey(const StringBase<>& name)
{
    const LONG rc = RegDeleteKeyW(AsHkey(key_), name.c_str());
    if (rc != ERROR_SUCCESS)
        QV_RAISE_AT(597, WinError(static_cast<uint32_t>(rc)));
}

StringVector RegKey::GetSubKeyNames()
{
    DWORD count = 0;
    DWORD longest = 0;
    LONG rc = RegQueryInfoKeyW(AsHkey(key_), nullptr, nullptr, nullptr, &count, &longest, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr);
    if (rc != ERROR_SUCCESS)
        QV_RAISE_AT(613, WinError(static_cast<uint32_t>(rc)));

    // The reported longest length excludes the terminating NUL, so a longest name of 10 needs 11
    // characters. With no subkeys the buffer still has one element and the result is empty.
    std::vector<wchar_t> buffer(static_cast<size_t>(longest) + 1);
    StringVector names;
    names.reserve(count);
    for (DWORD index = 0; index < count; ++index) {
        // Reset for each name, because the call replaces the buffer size with the length of the
        // name found. Without this, a name after a 3-character one would be offered room for only
        // 3.
        DWORD length = longest + 1;
        rc = RegEnumKeyExW(AsHkey(key_), index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr);
        // A subkey removed, or a longer one added, since the query can make this fail; the names
        // collected so far are then discarded.
        if (rc != ERROR_SUCCESS)
            QV_RAISE_AT(632, WinError(static_cast<uint32_t>(rc)));
        names.push_back(StringBase<>(buffer.data(), length));
    }
    return names;
}

uint32_t RegKey::GetDWORDValue(const StringBase<>& name, uint32_t defaultValue, bool raise)
{
    DWORD size = 0;
    LONG rc = RegQueryValueExW(AsHkey(key_), name.c_str(), nullptr, nullptr, nullptr, &size);
    if (rc != ERROR_SUCCESS) {
        if (raise)
            QV_RAISE_AT(424, WinError(static_cast<uint32_t>(rc)));
        return defaultValue;
    }
    // Size alone does not prove the type: four bytes of REG_BINARY pass here and are rejected by
    // the type check below.
    if (size != sizeof(DWORD)) {
        if (raise)
            QV_RAISE_AT(421, exception::InvalidOperation());
        return defaultValue;
    }

    DWORD type = 0;
    DWORD value = 0;
    size = sizeof(value);
    rc = RegQueryValueExW(AsHkey(key_), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    if (rc != ERROR_SUCCESS) {
        if (raise)
            QV_RAISE_AT(418, WinError(static_cast<uint32_t>(rc)));
        return defaultValue;
    }
    // A value rewritten between the two queries may have changed size as well as type.
    if (type != REG_DWORD || size != sizeof(DWORD)) {
        if (raise)
            QV_RAISE_AT(415, exception::InvalidOperation());
        return defaultValue;
    }
    return value;
}

// The default of 0 is only a filler, since with raise set each failure raises instead of returning
// it.
uint32_t RegKey::GetDWORDValue(const StringBase<>& name) { return GetDWORDValue(name, 0, true); }

StringBase<> RegKey::GetStringValue(const StringBase<>& name, const StringBase<>* defaultValue, bool raise)
{
    DWORD size = 0;
    LONG rc = RegQueryValueExW(AsHkey(key_), name.c_str(), nullptr, nullptr, nullptr, &size);
    if (rc != ERROR_SUCCESS) {
        if (raise)
            QV_RAISE_AT(336, WinError(static_cast<uint32_t>(rc)));
        return defaultValue ? *defaultValue : StringBase<>();
    }

    // One character more than the stored bytes hold, zeroed, so the text always ends in a NUL
    // even when the stored value has none or an odd byte count.
    std::vector<wchar_t> buffer(static_cast<size_t>(size) / 2 + 1, L'\0');
    DWORD type = 0;
    // The size passed in is still the one from the first query, so a value that has grown since
    // then fails here rather than being cut.
    rc = RegQueryValueExW(AsHkey(key_), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
    if (rc != ERROR_SUCCESS) {
        if (raise)
            QV_RAISE_AT(333, WinError(static_cast<uint32_t>(rc)));
        return defaultValue ? *defaultValue : StringBase<>();
    }
    // The size now holds the bytes actually read. For 7 bytes the buffer has 4 characters, and
    // clearing index 3 removes the half character left by the odd byte; for 8 bytes index 4 is the
    // spare one.
    buffer[size / 2] = L'\0';
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
        if (raise)
            QV_RAISE_AT(330, exception::InvalidOperation());
        return defaultValue ? *defaultValue : StringBase<>();
    }
    return StringBase<>(buffer.data());
}

StringBase<> RegKey::GetStringValue(const StringBase<>& name) { return GetStringValue(name, nullptr, true); }

}  // namespace osdep
}  // namespace vks
}  // namespace qv
