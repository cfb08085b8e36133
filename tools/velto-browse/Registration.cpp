#include "Registration.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "ErrorText.h"
#include "TextEncoding.h"
#include "browser/VeltoBrowser.h"
#include "velto/skstatic/GetVeltoINIFilePath.h"

namespace {

// velto.ini's place as the library finds it, in UTF-8.
std::string IniPath()
{
    const qv::vks::NarrowString ansi = velto::skstatic::GetVeltoINIFilePath();
    const int length = static_cast<int>(ansi.length());
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    if (length > 0)
        wide.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), length, &wide[0], length)));
    return ToUtf8(wide);
}

}  // namespace

int RegisterMachine(const wchar_t* name)
{
    SetLastError(0);
    if (ZRP_RegisterBrowserMachine(name))
        return 0;
    // The library leaves the thread's last error alone for a name it cannot hold, and sets the
    // system's reason when velto.ini could not be written.
    const DWORD reason = GetLastError();
    if (reason == 0) {
        std::fprintf(stderr, "velto-browse: %s cannot be registered: not a name velto.ini can hold\n",
                     ToUtf8(name).c_str());
    } else {
        std::fprintf(stderr, "velto-browse: %s cannot be registered: %s cannot be written: %s (error %lu)\n",
                     ToUtf8(name).c_str(), IniPath().c_str(), ErrorText(HRESULT_FROM_WIN32(reason)).c_str(),
                     static_cast<unsigned long>(reason));
    }
    return 1;
}

int UnregisterMachine(const wchar_t* name)
{
    ZRP_UnregisterBrowserMachine(name);
    return 0;
}

int IsRegisteredMachine(const wchar_t* name) { return ZRP_IsRegisteredMachine(name) ? 0 : 1; }

int ListRegisteredMachines()
{
    VeltoStringList list{};
    ZRP_GetBrowserMachines(list);
    for (VeltoStringView* s = list.begin; s != list.end; ++s) {
        const std::string line = ToUtf8(s->begin, static_cast<std::size_t>(s->end - s->begin));
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    }
    FreeVeltoStringList(list);
    return 0;
}
