// UTF-16 to UTF-8, the encoding of everything velto-browse prints.
#pragma once

#include <cstddef>
#include <string>

std::string ToUtf8(const wchar_t* text, std::size_t length);
std::string ToUtf8(const std::wstring& text);
