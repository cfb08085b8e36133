/* Lists the machines of the Velto network ("\\"), then what each machine offers ("\\host"),
   calling the browser through its lpVtbl table. skbrow.dll and SKSOCK.dll must be beside the
   program or on PATH. */
#include <skbrow/VeltoBrowser.h>

#include <oleauto.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#define MAX_MACHINES 64

static void PrintUtf8(const wchar_t* text)
{
    char buffer[512];
    if (text == NULL || *text == L'\0')
        return;
    if (WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, (int)sizeof buffer, NULL, NULL) > 0)
        fputs(buffer, stdout);
}

/* The client owns every string and block of a record copy. */
static void FreeRecord(BrowseRecord* record)
{
    SysFreeString(record->Name);
    SysFreeString(record->Extra);
    if (record->fieldMask & BrowseFieldText)
        SysFreeString(record->Text);
    if (record->fieldMask & BrowseFieldData)
        CoTaskMemFree(record->Data);
    memset(record, 0, sizeof *record);
}

int main(void)
{
    IVeltoBrowser* browser = NULL;
    BrowseRecord record;
    BSTR machines[MAX_MACHINES];
    size_t count = 0;
    size_t i;
    HRESULT hr;

    memset(&record, 0, sizeof record);
    if (!NewVeltoBrowser(NULL, NULL, &browser)) {
        fputs("the browser could not be created\n", stderr);
        return 1;
    }

    hr = browser->lpVtbl->Browse(browser, L"\\\\");
    if (FAILED(hr)) {
        fprintf(stderr, "browse of \\\\ failed: 0x%08lX\n", (unsigned long)hr);
        browser->lpVtbl->Release(browser);
        return 1;
    }
    /* Read the machines out first: each browse replaces the browser's records. */
    while (browser->lpVtbl->GetNext(browser, BrowseFieldName | BrowseFieldType | BrowseFieldExtra, &record) == S_OK) {
        uint32_t flags = 0;
        GetBrowseExtraInt(L"0", &flags, record.Extra);
        if (record.Type == BrowseTypeMachine && record.Name != NULL && count < MAX_MACHINES) {
            fputs("machine ", stdout);
            PrintUtf8(record.Name);
            printf(" flags=%u\n", (unsigned)flags);
            machines[count++] = record.Name;
            record.Name = NULL; /* kept until the end */
        }
        FreeRecord(&record);
    }

    for (i = 0; i < count; ++i) {
        wchar_t path[300];
        swprintf(path, sizeof path / sizeof path[0], L"\\\\%ls", machines[i]);
        hr = browser->lpVtbl->Browse(browser, path);
        if (FAILED(hr)) {
            PrintUtf8(path);
            printf(": browse failed 0x%08lX\n", (unsigned long)hr);
            continue;
        }
        while (browser->lpVtbl->GetNext(browser, BrowseFieldName | BrowseFieldType, &record) == S_OK) {
            PrintUtf8(path);
            fputs("\\", stdout);
            PrintUtf8(record.Name);
            printf(" type=%u\n", (unsigned)record.Type);
            FreeRecord(&record);
        }
    }
    for (i = 0; i < count; ++i)
        SysFreeString(machines[i]);

    browser->lpVtbl->Release(browser); /* returns once the browser is gone */
    return 0;
}
