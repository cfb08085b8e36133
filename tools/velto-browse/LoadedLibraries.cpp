/*
 * Looks up two DLLs among the modules already in the process and reports their paths on standard
 * error; asking loads nothing.
 */
#include "LoadedLibraries.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "TextEncoding.h"

namespace {

void PrintLibrary(const wchar_t* name)
{
    const HMODULE module = GetModuleHandleW(name);  // not a reference: nothing to free
    if (module == nullptr) {
        std::fprintf(stderr, "velto-browse: %s is not loaded\n", ToUtf8(name).c_str());
        return;
    }
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        // A path that does not fit returns the full buffer size, so only a smaller n is a complete
        // path; otherwise the buffer doubles and the call is repeated.
        const DWORD n = GetModuleFileNameW(module, &path[0], static_cast<DWORD>(path.size()));
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    std::fprintf(stderr, "velto-browse: %s loaded from %s\n", ToUtf8(name).c_str(), ToUtf8(path).c_str());
}

}  // namespace

void PrintLoadedLibraries()
{
    PrintLibrary(L"SKSOCK.dll");
    PrintLibrary(L"qvvxtcor.dll");
}
