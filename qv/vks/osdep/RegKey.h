#pragma once

#include <cstdint>
#include <memory>

#include "qv/vks/StringBase.h"
#include "qv/vks/Vector.h"

namespace qv {
namespace vks {
namespace osdep {

// A scoped handle on one opened registry key below "Software\Quorvane\" of a predefined root.
// Registry failures raise WinError with the Windows error number (ERROR_FILE_NOT_FOUND for a
// missing key or value); values of the wrong type or size raise InvalidOperation.
// Not thread-safe: one thread uses a RegKey at a time.
class RegKey {
public:
    // Root selectors of the constructor.
    enum Root : uint32_t {
        CurrentUser = 0,
        LocalMachine = 1,  // the process's own (64-bit) view
        ClassesRoot = 2,
        Users = 3,
        LocalMachine32 = 4,  // KEY_WOW64_32KEY
        LocalMachine64 = 5   // KEY_WOW64_64KEY
    };

    // Opens (never creates) "Software\Quorvane\" + relativePath under the selected root.
    // A selector outside 0..5 raises InvalidArgument; a failed open raises WinError and leaves
    // nothing open.
    RegKey(uint32_t root, const StringBase<>& relativePath, bool readOnly);
    ~RegKey();

    // The same open for a caller to whom a missing key is a normal answer: null when the key
    // does not exist (ERROR_FILE_NOT_FOUND), without raising. Any other failure raises as above.
    static std::unique_ptr<RegKey> OpenIfPresent(uint32_t root, const StringBase<>& relativePath, bool readOnly);

    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    // Deletes a direct subkey that has no subkeys of its own.
    void DeleteSubKey(const StringBase<>& name);

    // The names of the direct subkeys, in the registry's index order.
    StringVector GetSubKeyNames();

    // A REG_DWORD value. With raise false every failure answers defaultValue.
    uint32_t GetDWORDValue(const StringBase<>& name, uint32_t defaultValue, bool raise);
    uint32_t GetDWORDValue(const StringBase<>& name);

    // A REG_SZ or REG_EXPAND_SZ value as stored (variables not expanded), up to its first NUL.
    // With raise false every failure answers *defaultValue, or "" when defaultValue is null.
    StringBase<> GetStringValue(const StringBase<>& name, const StringBase<>* defaultValue, bool raise);
    StringBase<> GetStringValue(const StringBase<>& name);

private:
    explicit RegKey(void* opened) noexcept
        : key_(opened)
    {
    }

    void* key_;  // HKEY, owned; closed by the destructor
};

}  // namespace osdep
}  // namespace vks
}  // namespace qv
