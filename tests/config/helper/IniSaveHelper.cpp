// Saves an INI file from a process of its own, so that a test can kill a save at any moment.
//   config_ini_save_helper hold TARGET EVENT        creates and writes a temporary file for TARGET,
//                                                   signals EVENT and waits to be killed
//   config_ini_save_helper loop TARGET EVENT        loads TARGET and saves it over and over,
//                                                   signalling EVENT after each save that went
//                                                   through, until killed
//   config_ini_save_helper open FILE EVENT none|all opens the existing FILE for writing with no
//                                                   sharing or with every sharing, signals EVENT
//                                                   and waits to be killed
// Exits 2 on bad use or when a step fails.
#include <windows.h>

#include <string>

#include "velto/skstatic/IniDocument.h"
#include "velto/skstatic/IniTemporaryFile.h"

using velto::skstatic::IniDocument;
using velto::skstatic::IniTemporaryFile;

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    const std::string mode = argv[1];
    const std::string target = argv[2];
    HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[3]);
    if (!event)
        return 2;
    if (mode == "hold" && argc == 4) {
        IniTemporaryFile temporary;
        if (!temporary.Create(target) || !temporary.WriteAndFlush("[S]\r\nk = half\r\n"))
            return 2;
        SetEvent(event);
        Sleep(INFINITE);
    }
    if (mode == "open" && argc == 5) {
        const std::string sharing = argv[4];
        const DWORD share = sharing == "all" ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : 0;
        if (sharing != "all" && sharing != "none")
            return 2;
        HANDLE file =
            CreateFileA(target.c_str(), GENERIC_WRITE, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return 2;
        SetEvent(event);
        Sleep(INFINITE);
    }
    if (mode != "loop" || argc != 4)
        return 2;
    // Loading and saving fail while another saver has the target open for a moment; try again.
    IniDocument doc;
    for (int attempt = 0; !doc.Load(target); ++attempt) {
        if (attempt == 1000)
            return 2;
        Sleep(1);
    }
    for (;;) {
        if (doc.Save(target))
            SetEvent(event);
    }
}
