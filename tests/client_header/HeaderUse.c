/* Uses every declaration of the client header, so that a compile of this file in C or C++,
   under the MinGW or the MSVC ABI, checks the header and its layout assertions there. */
#include "browser/VeltoBrowser.h"

#if defined(SKBROW_EXPECT_MSVC) && !defined(_MSC_VER)
#error "expected a compile in MSVC mode"
#endif

SKBROW_STATIC_ASSERT(sizeof(void*) == 8, "a 64-bit target");

#ifdef __cplusplus
/* The same call text compiles in both languages: a member call in C++, a call through lpVtbl with
   the object passed first in C. There obj is expanded twice, so it must have no side effects. */
#define CALL(obj, slot, ...) (obj)->slot(__VA_ARGS__)
/* Separate from CALL because an empty __VA_ARGS__ would leave a trailing comma in the C form. */
#define CALL0(obj, slot) (obj)->slot()
#define LIST_ARG(list) list
#define IID_ARG(iid) iid
#else
#define CALL(obj, slot, ...) (obj)->lpVtbl->slot((obj), __VA_ARGS__)
#define CALL0(obj, slot) (obj)->lpVtbl->slot(obj)
#define LIST_ARG(list) &list
#define IID_ARG(iid) &iid
#endif

#ifdef __cplusplus
/* The definition below takes its C linkage from this earlier declaration. */
extern "C"
#endif
    int
    UseClientHeader(IServerCallBack* callback);

int UseClientHeader(IServerCallBack* callback)
{
    IVeltoBrowser* browser = NULL;
    IVeltoBrowserEx2* ex = NULL;
    BrowseRecord record;
    VeltoStringList list = {NULL, NULL, NULL};
    wchar_t extra[64] = {0};
    uint32_t flags = 0;
    BSTR path = NULL;
    int seen = 0;

    if (!NewVeltoBrowser(NULL, NULL, &browser))
        return -1;
    /* A successful QueryInterface adds a reference, so ex needs its own Release besides the
       browser's. */
    if (CALL(browser, QueryInterface, IID_ARG(IID_IVeltoBrowserEx2), (void**)&ex) == S_OK) {
        CALL(ex, BrowseEx, L"\\\\", true);
        while (CALL(ex, GetNextAll, BrowseFieldAll, &record) == S_OK) {
            /* The comparison yields 0 or 1, so seen counts the machine records. */
            seen += record.Type == BrowseTypeMachine;
            /* The caller owns what each record holds: strings go back as BSTRs, Data to the COM
               task allocator. Both functions accept NULL. */
            SysFreeString(record.Name);
            SysFreeString(record.Extra);
            SysFreeString(record.Text);
            CoTaskMemFree(record.Data);
        }
        CALL(ex, GetBrowsePath, &path);
        SysFreeString(path);
        CALL0(ex, Release);
    }
    CALL(browser, Browse, L"\\\\host");
    CALL(browser, GetNext, BrowseFieldName | BrowseFieldType, &record);
    CALL(browser, NotImplemented, NULL);
    CALL0(browser, Release);
    /* callback is used without a check, so it must not be NULL. */
    CALL0(callback, OnServerChanged);
    CALL(callback, SetStatus, 0);

    AppendBrowseExtraInt(L"0", 7u, extra);
    GetBrowseExtraInt(L"0", &flags, extra);
    ZRP_RegisterBrowserMachine(L"HOST");
    ZRP_UnregisterBrowserMachine(L"HOST");
    seen += ZRP_IsRegisteredMachine(L"HOST");
    ZRP_GetBrowserMachines(LIST_ARG(list));
    FreeVeltoStringList(LIST_ARG(list));
    (void)IID_IVeltoBrowser;
    (void)IID_IVeltoBrowserEx;
    (void)IID_IVeltoBrowserEx3;
    (void)IID_IServerCallBack;
    return seen + (int)flags;
}
