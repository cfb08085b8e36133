// Registers and unregisters machines through skbrow.dll from a process of its own, so that a
// test can run several at once against one "velto.ini".
//   config_register_helper PREFIX COUNT
// registers PREFIX0 .. PREFIX<COUNT-1>, each after registering and removing a scratch name.
// Exits 0 when every registration answered true, 1 when one did not, 2 on bad use.
#include <windows.h>

#include <cstdlib>
#include <string>

typedef bool (*NameFunction)(const wchar_t*);
typedef void (*RemoveFunction)(const wchar_t*);

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    HMODULE dll = LoadLibraryW(L"skbrow.dll");
    if (!dll)
        return 2;
    const NameFunction reg =
        reinterpret_cast<NameFunction>(reinterpret_cast<void*>(GetProcAddress(dll, "ZRP_RegisterBrowserMachine")));
    const RemoveFunction unreg =
        reinterpret_cast<RemoveFunction>(reinterpret_cast<void*>(GetProcAddress(dll, "ZRP_UnregisterBrowserMachine")));
    if (!reg || !unreg)
        return 2;
    const std::string narrowPrefix = argv[1];  // ASCII
    const std::wstring prefix(narrowPrefix.begin(), narrowPrefix.end());
    const int count = std::atoi(argv[2]);
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        const std::wstring name = prefix + std::to_wstring(i);
        const std::wstring scratch = name + L"X";
        if (!reg(scratch.c_str()) || !reg(name.c_str()))
            ++failures;
        unreg(scratch.c_str());
    }
    return failures == 0 ? 0 : 1;
}
