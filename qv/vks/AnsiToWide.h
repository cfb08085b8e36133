// 8-bit text to UTF-16 through a code page named by codePage: "" is the system ANSI code page,
// "US-ASCII" 20127, "cp932" 932; any other name raises InvalidLocale. A failed system
// conversion raises WinError.
#pragma once

#include <cstdint>

#include "qv/vks/StringBase.h"

namespace qv {
namespace vks {

StringBase<> AnsiToWide(const char* text, uint32_t length, const char* codePage = "");
StringBase<> AnsiToWide(const NarrowString& text, const char* codePage = "");

namespace detail {
// The Windows code page for a name (see above); null is "".
uint32_t CodePageFromName(const char* codePage);
}  // namespace detail

}  // namespace vks
}  // namespace qv
