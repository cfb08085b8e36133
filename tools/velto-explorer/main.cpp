// velto-explorer: a window over the Velto browse tree, through skbrow.dll.
//   velto-explorer [--ready] [PATH]   opens on PATH, or on the root "\\"
// --ready prints "ready X Y WIDTH HEIGHT" (the window's place on the screen) on standard output
// once PATH's answer is shown, for scripts that take a picture of it. --help and --version print
// where a command-line program would (ProgramText.h); an unknown option exits 2 with the usage.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "tools/velto-explorer/ProgramText.h"
#include "tools/velto-explorer/window/ExplorerWindow.h"
#include "tools/common/ThreadsSettle.h"

namespace {

const char kUsage[] =
    "usage: velto-explorer [--ready] [PATH]\n"
    "Opens a window over the Velto browse tree on PATH (default \"\\\\\", the machines); the network\n"
    "map is the file VELTO_NETWORK_MAP names.\n"
    "  --ready         print \"ready X Y WIDTH HEIGHT\" on standard output once PATH's answer is shown\n"
    "  -h, --help      this text\n"
    "  -V, --version   the version of the program\n";

const wchar_t kTitle[] = L"velto-explorer";

enum class Start { Window, Exit0, Exit2 };

// Reads the arguments into path and ready; answers whether to open the window.
Start ParseArguments(int argc, wchar_t** argv, std::wstring& path, bool& ready)
{
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        if (arg == L"-h" || arg == L"--help") {
            explorer::ShowProgramText(explorer::ProgramStream::Output, kUsage, kTitle);
            return Start::Exit0;
        }
        if (arg == L"-V" || arg == L"--version") {
            explorer::ShowProgramText(explorer::ProgramStream::Output,
                                      std::string("velto-explorer ") + SKBROW_VERSION + "\n", kTitle);
            return Start::Exit0;
        }
        if (arg == L"--ready") {
            ready = true;
        } else if (!arg.empty() && arg[0] == L'-') {
            const std::string shown(arg.begin(), arg.end());
            explorer::ShowProgramText(explorer::ProgramStream::Error,
                                      "velto-explorer: unknown option '" + shown + "'\n" + kUsage, kTitle);
            return Start::Exit2;
        } else {
            path = arg;
        }
    }
    return Start::Window;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    const toolcommon::ThreadsSettle settle;
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::wstring path = L"\\\\";
    bool ready = false;
    const Start start = argv != nullptr ? ParseArguments(argc, argv, path, ready) : Start::Window;
    if (argv != nullptr)
        LocalFree(argv);
    if (start != Start::Window)
        return start == Start::Exit0 ? 0 : 2;
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_TREEVIEW_CLASSES | ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&icc);

    std::unique_ptr<explorer::ExplorerWindow> window = explorer::ExplorerWindow::Create(instance, path, show);
    if (!window)
        return 1;
    if (ready)
        window->OnFirstListing([&window] {
            RECT r;
            GetWindowRect(window->Handle(), &r);
            std::printf("ready %ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
            std::fflush(stdout);
        });
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        HWND main = window->Handle();
        if (main != nullptr && TranslateAcceleratorW(main, window->Accelerators(), &msg))
            continue;
        if (main != nullptr && IsDialogMessageW(main, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // The window is gone: a browse still under way is not waited for. The process ends now and
    // takes that browse with it; the browser is never touched again.
    window->LeaveBrowse();
    window.reset();
    settle.Wait();
    return static_cast<int>(msg.wParam);
}
