// The words for a result code, and the one line velto-browse prints for a failed path.
#pragma once

#include <cstdint>
#include <string>

// The text of code: skbrow.dll's message table, then the system's messages (a Win32 code inside
// an HRESULT is looked up as itself), then the words the result-code list gives the code;
// "Windows error N" or "unknown code" when none has words for it. One line, without a trailing
// full stop.
std::string ErrorText(std::uint32_t code);

// "PATH: 0x8ABC0101 three backslashes at the start"
std::string FailureLine(const std::wstring& path, std::uint32_t code);
