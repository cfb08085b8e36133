/*
 * Works out the machine-wide data folder afresh on each call, from the registry, then the shell,
 * then the temporary folder. The first source that answers wins, and a failure in one leads on to
 * the next.
 */
#include "qv/vks/osdep/GetCommonAppDataDirectory.h"

#include <windows.h>
#include <shlobj.h>

#include <memory>

#include "qv/vks/exception/Exception.h"
#include "qv/vks/osdep/RegKey.h"
#include "qv/vks/osdep/ReleaseAssert.h"
#include "qv/vks/osdep/path.h"

#define QV_SOURCE "qv\\vks\\osdep\\GetCommonAppDataDirectory"

namespace qv {
namespace vks {
namespace osdep {

StringBase<> GetCommonAppDataDirectory()
{
    // A key that lacks a readable value raises, and the empty handler turns that into a
    // fall-through to the shell.
    try {
        // Without the installer's key (the usual case) the shell's folder answers.
        if (std::unique_ptr<RegKey> key =
                RegKey::OpenIfPresent(RegKey::LocalMachine, StringBase<>(L"Common\\Installer"), true))
            return key->GetStringValue(StringBase<>(L"QVPUBAPPDATADIR"));
    } catch (const exception::Exception&) {
    }

    char buffer[MAX_PATH] = {};
    if (SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer)) ||
        SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_DEFAULT, buffer)))
        return JoinPath(StringBase<>(buffer), StringBase<>(L"Quorvane"));

    // Reached only when both the current and the default path lookups fail.
    ReleaseAssert("failed to get common appdata directory from both registry and SHGetFolderPath()", QV_SOURCE, 61);
    return JoinPath(GetTempDirectory(), StringBase<>(L"Quorvane Common App Data"));
}

}  // namespace osdep
}  // namespace vks
}  // namespace qv
