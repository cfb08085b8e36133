// Library entry point of skbrow.dll. It only switches off thread notifications: everything else
// waits until a client calls an export (no threads, no loading, no locks taken here).
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/)
{
    if (reason == DLL_PROCESS_ATTACH)
        DisableThreadLibraryCalls(instance);
    return TRUE;
}
