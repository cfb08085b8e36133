#include "ErrorText.h"

#include <windows.h>

#include <cstdio>

#include "browser/VeltoBrowser.h"

#include "TextEncoding.h"

namespace {

std::string FromMessageTable(HMODULE module, DWORD flags, DWORD code)
{
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(flags | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS, module, code,
                                   0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (n == 0 || text == nullptr)
        return std::string();
    std::wstring words(text, n);
    LocalFree(text);
    // One line: line breaks become blanks, and trailing blanks and the full stop go.
    for (wchar_t& c : words)
        if (c == L'\r' || c == L'\n')
            c = L' ';
    while (!words.empty() && (words.back() == L' ' || words.back() == L'.'))
        words.pop_back();
    return ToUtf8(words);
}

// Every code of the result-code list with its words, for a code neither message table knows (the
// system's table may lack a code the library passes on).
struct ListedCode {
    std::uint32_t value;
    std::uint32_t constant;
    const char* name;
    bool own;
    const wchar_t* text;
};

const ListedCode kListed[] = {
#include <ResultCodeTable.inc>  // made in the build tree from browser/dll/ResultCodes.txt
};

std::string FromList(std::uint32_t code)
{
    for (const ListedCode& c : kListed) {
        if (c.value != code)
            continue;
        std::wstring words(c.text);
        while (!words.empty() && words.back() == L'.')
            words.pop_back();
        return ToUtf8(words);
    }
    return std::string();
}

}  // namespace

std::string ErrorText(std::uint32_t code)
{
    if (HMODULE skbrow = GetModuleHandleW(L"skbrow.dll")) {
        const std::string own = FromMessageTable(skbrow, FORMAT_MESSAGE_FROM_HMODULE, code);
        if (!own.empty())
            return own;
    }
    const bool win32 = (code & 0xFFFF0000u) == 0x80070000u;
    const std::string system = FromMessageTable(nullptr, FORMAT_MESSAGE_FROM_SYSTEM, win32 ? (code & 0xFFFFu) : code);
    if (!system.empty())
        return system;
    const std::string listed = FromList(code);
    if (!listed.empty())
        return listed;
    return win32 ? "Windows error " + std::to_string(code & 0xFFFFu) : "unknown code";
}

std::string FailureLine(const std::wstring& path, std::uint32_t code)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
    return ToUtf8(path) + ": " + hex + " " + ErrorText(code);
}
