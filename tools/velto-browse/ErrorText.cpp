#include "ErrorText.h"

#include <windows.h>

#include <cstdio>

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

// Words for the library's own codes while skbrow.dll carries none of its own.
const char* KnownText(std::uint32_t code)
{
    switch (code) {
    case 0x80004005:
        return "failed (the path cannot be browsed)";
    case 0x8ABC0009:
        return "the service did not answer in time";
    case 0x8ABC0010:
        return "the connection failed or was lost";
    case 0x8ABC0011:
        return "the service was not found";
    case 0x8ABC0022:
        return "no machine name after \\\\";
    case 0x8ABC0023:
        return "bad first character of a machine name";
    case 0x8ABC0024:
        return "machine name not followed by \\";
    case 0x8ABC0025:
        return "no process name after the machine";
    case 0x8ABC0026:
        return "bad character in the process name";
    case 0x8ABC0027:
        return "no item path after the process";
    case 0x8ABC0028:
        return "bad .. form or text left after the item path";
    case 0x8ABC0030:
        return "empty name";
    case 0x8ABC0100:
        return "position past the end of the path";
    case 0x8ABC0101:
        return "three backslashes at the start";
    case 0x8ABC0102:
        return "empty path component";
    case 0x8ABC0103:
        return "bad local-machine form";
    case 0x8ABC0104:
        return "quoted name without its closing quote";
    case 0x8ABC7002:
        return "no client socket manager";
    default:
        return nullptr;
    }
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
    const char* known = KnownText(code);
    return known ? known : "unknown code";
}

std::string FailureLine(const std::wstring& path, std::uint32_t code)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
    return ToUtf8(path) + ": " + hex + " " + ErrorText(code);
}
