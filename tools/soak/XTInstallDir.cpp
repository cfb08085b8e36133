/*
 * Swaps one registry value for the lifetime of an object. The constructor saves the present value
 * with its type and then writes the folder; the destructor writes the saved value back, or deletes
 * the value if none was saved. Each opens the key for itself, so no handle stays open in between.
 */
#include "tools/soak/XTInstallDir.h"

#include <windows.h>

#include <stdexcept>
#include <vector>

namespace soak {

namespace {

const wchar_t kXTKey[] = L"Software\\Quorvane\\VeltoXT";
const wchar_t kValue[] = L"installDir";

// The key, opened for reading and writing; closed when the holder goes.
class Key {
public:
    Key()
    {
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kXTKey, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key_,
                            nullptr) != ERROR_SUCCESS)
            key_ = nullptr;
    }
    ~Key()
    {
        if (key_ != nullptr)
            RegCloseKey(key_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    HKEY Get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

}  // namespace

XTInstallDir::XTInstallDir(const std::wstring& folder)
{
    Key key;
    if (key.Get() == nullptr)
        throw std::runtime_error("cannot open the XT registry key");
    DWORD type = 0, bytes = 0;
    if (RegQueryValueExW(key.Get(), kValue, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS) {
        // One unit more than reported: 8 bytes give 5 units, and size then returns the bytes
        // really read.
        std::vector<wchar_t> data(bytes / sizeof(wchar_t) + 1);
        DWORD size = static_cast<DWORD>(data.size() * sizeof(wchar_t));
        if (RegQueryValueExW(key.Get(), kValue, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) ==
            ERROR_SUCCESS) {
            hadPrevious_ = true;
            previousType_ = type;
            previous_.assign(data.data(), size / sizeof(wchar_t));
        }
    }
    // The byte count includes the terminating null. If the write fails, the constructor throws and
    // no destructor runs.
    if (RegSetValueExW(key.Get(), kValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                       static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t))) != ERROR_SUCCESS)
        throw std::runtime_error("cannot write the XT registry value installDir");
}

XTInstallDir::~XTInstallDir()
{
    Key key;
    if (key.Get() == nullptr)
        return;
    // Restores the original type and length; no terminator is added, because a stored one is
    // already part of previous_.
    if (hadPrevious_)
        RegSetValueExW(key.Get(), kValue, 0, previousType_, reinterpret_cast<const BYTE*>(previous_.data()),
                       static_cast<DWORD>(previous_.size() * sizeof(wchar_t)));
    else
        RegDeleteValueW(key.Get(), kValue);
}

}  // namespace soak
