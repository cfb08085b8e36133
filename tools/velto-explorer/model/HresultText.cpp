/*
 * Turns a status code into text: the code as eight hex digits, then the words a message table has
 * for it. A table that yields nothing gives an empty string, which sends the lookup on to the next
 * source or ends it with the bare code.
 */
#include "tools/velto-explorer/model/HresultText.h"

#include <windows.h>

#include <cstdio>

namespace explorer {
namespace {

std::wstring Trimmed(const wchar_t* text, DWORD length)
{
    std::wstring out(text, length);
    while (!out.empty() && (out.back() == L'\n' || out.back() == L'\r' || out.back() == L' ' || out.back() == L'.'))
        out.pop_back();
    return out;
}

std::wstring FromTable(DWORD flags, HMODULE module, std::int32_t hr)
{
    // With ALLOCATE_BUFFER the call stores a pointer to memory of its own in buffer, hence the
    // cast and the LocalFree below. IGNORE_INSERTS leaves marks such as %1 as they are, since no
    // arguments are passed.
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(flags | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS, module,
                                   static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring out = n != 0 && buffer != nullptr ? Trimmed(buffer, n) : std::wstring();
    if (buffer != nullptr)
        LocalFree(buffer);
    return out;
}

}  // namespace

std::wstring HresultText(std::int32_t hr)
{
    wchar_t code[16];
    std::swprintf(code, 16, L"0x%08X", static_cast<unsigned>(hr));
    if (hr == 0)
        return std::wstring(code) + L" success";
    std::wstring words;
    if (HMODULE skbrow = GetModuleHandleW(L"skbrow.dll"))
        words = FromTable(FORMAT_MESSAGE_FROM_HMODULE, skbrow, hr);
    if (words.empty())
        words = FromTable(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, hr);
    return words.empty() ? std::wstring(code) : std::wstring(code) + L" " + words;
}

}  // namespace explorer
