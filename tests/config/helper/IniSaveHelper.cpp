// Saves an INI file from a process of its own, so that a test can kill a save at any moment.
//   config_ini_save_helper hold TARGET EVENT   creates and writes a temporary file for TARGET,
//                                              signals EVENT and waits to be killed
//   config_ini_save_helper loop TARGET EVENT   saves TARGET over and over, signalling EVENT after
//                                              each save, until killed
// Exits 2 on bad use or when a step fails.
#include <windows.h>

#include <string>

#include "velto/skstatic/IniDocument.h"
#include "velto/skstatic/IniTemporaryFile.h"

using velto::skstatic::IniDocument;
using velto::skstatic::IniTemporaryFile;

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const std::string mode = argv[1];
    const std::string target = argv[2];
    HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[3]);
    if (!event)
        return 2;
    if (mode == "hold") {
        IniTemporaryFile temporary;
        if (!temporary.Create(target) || !temporary.WriteAndFlush("[S]\r\nk = half\r\n"))
            return 2;
        SetEvent(event);
        Sleep(INFINITE);
    }
    if (mode != "loop")
        return 2;
    // Large enough that a kill often lands inside the write.
    IniDocument doc;
    for (int i = 0; i < 2000; ++i)
        doc.SetValue("Registered Machines", "PC" + std::to_string(i), std::string(60, 'x'));
    for (;;) {
        if (!doc.Save(target))
            return 2;
        SetEvent(event);
    }
}
