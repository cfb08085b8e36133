// Lists the machines of the Velto network ("\\"), then what each machine offers ("\\host").
// skbrow.dll and SKSOCK.dll must be beside the program or on PATH; the build copies them there.
#include <skbrow/VeltoBrowser.h>

#include <oleauto.h>

#include "BrowsePaths.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Utf8(const wchar_t* text)
{
    if (text == nullptr || *text == L'\0')
        return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(n - 1));
    return out;
}

// The client owns every string and block of a record copy.
void Free(BrowseRecord& record)
{
    SysFreeString(record.Name);
    SysFreeString(record.Extra);
    if (record.fieldMask & BrowseFieldText)
        SysFreeString(record.Text);
    if (record.fieldMask & BrowseFieldData)
        CoTaskMemFree(record.Data);
    record = BrowseRecord{};
}

}  // namespace

int main()
{
    IVeltoBrowser* browser = nullptr;
    if (!NewVeltoBrowser(nullptr, nullptr, &browser)) {
        std::fputs("the browser could not be created\n", stderr);
        return 1;
    }

    HRESULT hr = browser->Browse(L"\\\\");
    if (FAILED(hr)) {
        std::fprintf(stderr, "browse of \\\\ failed: 0x%08lX\n", static_cast<unsigned long>(hr));
        browser->Release();
        return 1;
    }
    // Read the machines out first: each browse replaces the browser's records.
    std::vector<std::wstring> machines;
    BrowseRecord record{};
    while (browser->GetNext(BrowseFieldName | BrowseFieldType | BrowseFieldExtra, &record) == S_OK) {
        std::uint32_t flags = 0;
        GetBrowseExtraInt(L"0", &flags, record.Extra);
        if (record.Type == BrowseTypeMachine && record.Name != nullptr) {
            std::printf("machine %s flags=%u\n", Utf8(record.Name).c_str(), flags);
            machines.push_back(record.Name);
        }
        Free(record);
    }

    for (const std::wstring& machine : machines) {
        // A machine's path from its record at the root (BrowsePaths.h forms every level's).
        const std::wstring path = browsepaths::ChildPath(L"\\\\", machine, L"\\\\");
        hr = browser->Browse(path.c_str());
        if (FAILED(hr)) {
            std::printf("%s: browse failed 0x%08lX\n", Utf8(path.c_str()).c_str(), static_cast<unsigned long>(hr));
            continue;
        }
        while (browser->GetNext(BrowseFieldName | BrowseFieldType, &record) == S_OK) {
            std::printf("%s\\%s type=%u\n", Utf8(path.c_str()).c_str(), Utf8(record.Name).c_str(),
                        static_cast<unsigned>(record.Type));
            Free(record);
        }
    }

    browser->Release();  // returns once the browser is gone
    return 0;
}
