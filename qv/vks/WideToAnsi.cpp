// Converts UTF-16 text to 8-bit text with two system calls, one to measure and one to write
// straight into the result's buffer. The string overload forwards to the pointer overload.
#define QV_SOURCE "qv\\vks\\WideToAnsi"
#include "qv/vks/WideToAnsi.h"

#include <windows.h>

#include "qv/vks/AnsiToWide.h"
#include "qv/vks/NumericCast.h"
#include "qv/vks/exception/Raise.h"
#include "qv/vks/osdep/OSException.h"

namespace qv {
namespace vks {

NarrowString WideToAnsi(const wchar_t* text, uint32_t length, const char* codePage)
{
    const UINT cp = detail::CodePageFromName(codePage);
    // WideCharToMultiByte treats a length of 0 as an error, so empty text is answered before the
    // call.
    if (length == 0)
        return NarrowString();
    const int inputLength = NumericCast<int>(length);
    // An output size of 0 asks for the byte count. The input length is explicit, so no terminator
    // is counted.
    const int needed = WideCharToMultiByte(cp, 0, text, inputLength, nullptr, 0, nullptr, nullptr);
    if (needed == 0)
        QV_RAISE(osdep::WinError());
    NarrowString result;
    char* target = result.resizeForOverwrite(static_cast<uint32_t>(needed));
    if (WideCharToMultiByte(cp, 0, text, inputLength, target, needed, nullptr, nullptr) == 0)
        QV_RAISE(osdep::WinError());
    return result;
}

NarrowString WideToAnsi(const StringBase<>& text, const char* codePage)
{
    return WideToAnsi(text.c_str(), text.length(), codePage);
}

}  // namespace vks
}  // namespace qv
