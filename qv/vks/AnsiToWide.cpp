// Converts counted 8-bit text to UTF-16 by asking the system for the size first and then
// converting straight into the result's own buffer. Lengths are passed explicitly, so embedded
// NULs are converted like other characters and no terminator is counted.
#define QV_SOURCE "qv\\vks\\AnsiToWide"
#include "qv/vks/AnsiToWide.h"

#include <climits>
#include <cstring>
#include <windows.h>

#include "qv/vks/NumericCast.h"
#include "qv/vks/exception/Exception.h"
#include "qv/vks/exception/Raise.h"
#include "qv/vks/osdep/OSException.h"

namespace qv {
namespace vks {

namespace detail {

uint32_t CodePageFromName(const char* codePage)
{
    if (codePage == nullptr || *codePage == '\0')
        return CP_ACP;
    if (std::strcmp(codePage, "US-ASCII") == 0)
        return 20127;
    if (std::strcmp(codePage, "cp932") == 0)
        return 932;
    QV_RAISE(exception::InvalidLocale());
}

}  // namespace detail

StringBase<> AnsiToWide(const char* text, uint32_t length, const char* codePage)
{
    // Resolved before the empty check, so an unknown code page name raises even for empty text.
    const UINT cp = detail::CodePageFromName(codePage);
    // MultiByteToWideChar rejects a zero length, which would otherwise surface as WinError.
    if (length == 0)
        return StringBase<>();
    const int inputLength = NumericCast<int>(length);
    const int needed = MultiByteToWideChar(cp, 0, text, inputLength, nullptr, 0);
    if (needed == 0)
        QV_RAISE(osdep::WinError());
    StringBase<> result;
    wchar_t* target = result.resizeForOverwrite(static_cast<uint32_t>(needed));
    if (MultiByteToWideChar(cp, 0, text, inputLength, target, needed) == 0)
        QV_RAISE(osdep::WinError());
    return result;
}

StringBase<> AnsiToWide(const NarrowString& text, const char* codePage)
{
    return AnsiToWide(text.c_str(), text.length(), codePage);
}

}  // namespace vks
}  // namespace qv
