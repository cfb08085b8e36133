/* A client built the MSVC way: clang in MSVC mode compiles it, lld-link links it against the
   COFF import library skbrow.lib with no C runtime, and it runs under Wine against skbrow.dll.
   Every call goes through the C declarations' lpVtbl tables. Prints "ok" and exits 0, or names
   the first check that failed and exits 1. */
#include "browser/VeltoBrowser.h"

static void Say(const char* text)
{
    DWORD written = 0;
    DWORD n = 0;
    while (text[n] != '\0')
        ++n;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, n, &written, NULL);
}

static int Check(int condition, const char* what)
{
    if (!condition) {
        Say("failed: ");
        Say(what);
        Say("\n");
    }
    return condition;
}

int __stdcall ClientMain(void)
{
    IVeltoBrowser* browser = NULL;
    IVeltoBrowserEx3* ex3 = NULL;
    BSTR path = NULL;
    BrowseRecord record;
    wchar_t extra[32] = {0};
    uint32_t value = 0;
    int ok = 1;

    ok = ok && Check(NewVeltoBrowser(NULL, NULL, &browser) && browser != NULL, "NewVeltoBrowser");
    ok = ok && Check(browser->lpVtbl->GetBrowsePath(browser, &path) == S_OK && path != NULL &&
                         SysStringLen(path) == 2 && path[0] == L'\\' && path[1] == L'\\',
                     "GetBrowsePath (slot 4) answers the root");
    SysFreeString(path);
    ok = ok && Check(browser->lpVtbl->NotImplemented(browser, NULL) == E_NOTIMPL, "slot 6 answers E_NOTIMPL");
    ok = ok && Check(browser->lpVtbl->QueryInterface(browser, &IID_IVeltoBrowserEx3, (void**)&ex3) == S_OK &&
                         (void*)ex3 == (void*)browser,
                     "QueryInterface for IVeltoBrowserEx3");
    ok = ok && Check(ex3->lpVtbl->GetNextAll(ex3, BrowseFieldAll, &record) == E_FAIL,
                     "GetNextAll (slot 7) answers E_FAIL before any browse");
    if (ex3 != NULL)
        ok = ok && Check(ex3->lpVtbl->Release(ex3) == 1, "Release (slot 2) answers the remaining count");
    ok = ok &&
         Check(AppendBrowseExtraInt(L"y", 2000u, extra) && GetBrowseExtraInt(L"Y", &value, extra) && value == 2000u,
               "extra-parameter string round trip");
    if (browser != NULL)
        ok = ok && Check(browser->lpVtbl->Release(browser) == 0, "the last Release answers 0");
    if (ok)
        Say("ok\n");
    ExitProcess(ok ? 0 : 1);
    return 0;
}
