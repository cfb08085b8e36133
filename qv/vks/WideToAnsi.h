// UTF-16 to 8-bit text through a named code page (as for AnsiToWide), with no default
// character. A failed system conversion raises WinError.
#pragma once

#include <cstdint>

#include "qv/vks/StringBase.h"

namespace qv {
namespace vks {

NarrowString WideToAnsi(const wchar_t* text, uint32_t length, const char* codePage = "");
NarrowString WideToAnsi(const StringBase<>& text, const char* codePage = "");

}  // namespace vks
}  // namespace qv
