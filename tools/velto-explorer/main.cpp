// velto-explorer: a window over the Velto browse tree, through skbrow.dll.
//   velto-explorer [--ready] [PATH]   opens on PATH, or on the root "\\"
// --ready prints "ready X Y WIDTH HEIGHT" (the window's place on the screen) on standard output
// once PATH's answer is shown, for scripts that take a picture of it.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "tools/velto-explorer/window/ExplorerWindow.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_TREEVIEW_CLASSES | ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&icc);
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::wstring path = L"\\\\";
    bool ready = false;
    for (int i = 1; argv != nullptr && i < argc; ++i) {
        if (std::wstring(argv[i]) == L"--ready")
            ready = true;
        else
            path = argv[i];
    }
    if (argv != nullptr)
        LocalFree(argv);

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
    return static_cast<int>(msg.wParam);
}
