#include "TextEncoding.h"

#include <windows.h>

std::string ToUtf8(const wchar_t* text, std::size_t length)
{
    if (text == nullptr || length == 0)
        return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), &out[0], n, nullptr, nullptr);
    return out;
}

std::string ToUtf8(const std::wstring& text) { return ToUtf8(text.data(), text.size()); }
