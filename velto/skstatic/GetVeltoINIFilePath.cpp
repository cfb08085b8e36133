#include "velto/skstatic/GetVeltoINIFilePath.h"

#include <windows.h>

#include <exception>

#include "qv/vks/AnsiToWide.h"
#include "qv/vks/WideToAnsi.h"
#include "qv/vks/osdep/GetCommonAppDataDirectory.h"
#include "qv/vks/osdep/path.h"

#define QV_SOURCE "velto\\skstatic\\GetVeltoINIFilePath"

namespace velto {
namespace skstatic {

qv::vks::NarrowString GetVeltoINIFilePath()
{
    using qv::vks::NarrowString;
    using qv::vks::StringBase;
    const NarrowString fileName("velto.ini");
    try {
        const StringBase<> folder =
            qv::vks::osdep::JoinPath(qv::vks::osdep::GetCommonAppDataDirectory(), StringBase<>(L"Velto"));
        const NarrowString candidate = qv::vks::osdep::JoinPath(qv::vks::WideToAnsi(folder), fileName);
        if (qv::vks::osdep::IsFile(qv::vks::AnsiToWide(candidate)))
            return candidate;
    } catch (const std::exception&) {
        // Treated as no candidate, silently: every user of the file asks again on each open.
    }

    char windows[MAX_PATH];
    const UINT length = GetWindowsDirectoryA(windows, MAX_PATH);
    // Never a relative "velto.ini": that would be read from whatever the current folder is.
    if (length == 0 || length >= MAX_PATH)
        return NarrowString();
    return qv::vks::osdep::JoinPath(NarrowString(windows, length), fileName);
}

}  // namespace skstatic
}  // namespace velto
