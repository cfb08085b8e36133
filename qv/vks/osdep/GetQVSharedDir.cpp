/*
 * Finds the shared directory through the installer's registry key, or below the program files
 * folder when the key gives no answer. Registry errors are swallowed, but a failure of the shell
 * lookup raises NotFound2 to the caller.
 */
#include "qv/vks/osdep/GetQVSharedDir.h"

#include <windows.h>
#include <shlobj.h>

#include <memory>

#include "qv/vks/exception/Raise.h"
#include "qv/vks/exception/Exception.h"
#include "qv/vks/osdep/RegKey.h"
#include "qv/vks/osdep/path.h"

#define QV_SOURCE "qv\\vks\\osdep\\GetQVSharedDir"

namespace qv {
namespace vks {
namespace osdep {

StringBase<> GetQVSharedDir()
{
    std::unique_ptr<RegKey> key;
    try {
        // Without the installer's key (the usual case) the shell's folder answers.
        key = RegKey::OpenIfPresent(RegKey::LocalMachine, StringBase<>(L"Common\\Installer"), true);
    } catch (const exception::Exception&) {
    }
    // Still null when the key is absent or opening it raised.
    if (key) {
        // Each value has its own try, so failing to read the first still leaves QVDIR64 to be
        // tried.
        try {
            return key->GetStringValue(StringBase<>(L"QVSHAREDDIR64"));
        } catch (const exception::Exception&) {
        }
        try {
            return JoinPath(key->GetStringValue(StringBase<>(L"QVDIR64")), StringBase<>(L"Shared"));
        } catch (const exception::Exception&) {
        }
    }

    char buffer[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, buffer)))
        QV_RAISE_AT(67, exception::NotFound2(NarrowString("Quorvane Shared Directory")));
    return JoinPath(StringBase<>(buffer), StringBase<>(L"Quorvane\\Shared"));
}

}  // namespace osdep
}  // namespace vks
}  // namespace qv
