// Converts UTF-8 to wide characters in two passes: the first decodes everything merely to count
// and validate, the second writes. One decoder serves both passes, so they agree on the length and
// on what is rejected. The string overloads size their buffer from the count and then call the
// pointer version, which counts again before writing.
#define QV_SOURCE "qv\\vks\\Utf8ToWide"
#include "qv/vks/Utf8ToWide.h"

#include "qv/vks/NumericCast.h"
#include "qv/vks/exception/Exception.h"
#include "qv/vks/exception/Raise.h"

namespace qv {
namespace vks {

namespace {

bool IsContinuation(unsigned char c) noexcept { return c >= 0x80 && c <= 0xBF; }

// Decodes one character at p (p < last), advancing p; raises InvalidSequence.
wchar_t DecodeOne(const unsigned char*& p, const unsigned char* last)
{
    const unsigned char lead = *p;
    if (lead < 0x80) {
        ++p;
        return static_cast<wchar_t>(lead);
    }
    // Leads 0xC0 and 0xC1 could only encode values below 0x80, which already have a one-byte form.
    // Example: C3 A9 gives (3 << 6) | 0x29 = 0xE9.
    if (lead >= 0xC2 && lead <= 0xDF) {
        if (last - p < 2 || !IsContinuation(p[1]))
            QV_RAISE(exception::InvalidSequence());
        const wchar_t value = static_cast<wchar_t>(((lead & 0x1F) << 6) | (p[1] & 0x3F));
        p += 2;
        return value;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        // The length test comes first so that no byte past the end is read. After 0xE0, a second
        // byte below 0xA0 would encode a value under 0x800, which fits in two bytes. Example: E2
        // 82 AC gives 0x20AC.
        if (last - p < 3 || !IsContinuation(p[1]) || !IsContinuation(p[2]) || (lead == 0xE0 && p[1] < 0xA0))
            QV_RAISE(exception::InvalidSequence());
        const wchar_t value = static_cast<wchar_t>(((lead & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
        p += 3;
        return value;
    }
    QV_RAISE(exception::InvalidSequence());
}

}  // namespace

uint32_t Utf8CharacterCount(const char* first, const char* last)
{
    // Tested before the null check, so a pair of null pointers counts as empty input.
    if (first == last)
        return 0;
    if (first == nullptr || last < first)
        QV_RAISE(exception::InvalidArgument());
    const unsigned char* p = reinterpret_cast<const unsigned char*>(first);
    const unsigned char* end = reinterpret_cast<const unsigned char*>(last);
    uint32_t count = 0;
    while (p != end) {
        DecodeOne(p, end);
        ++count;
    }
    return count;
}

uint32_t Utf8ToWide(const char* first, const char* last, wchar_t* target, wchar_t* targetEnd)
{
    if (target == nullptr || targetEnd < target)
        QV_RAISE(exception::InvalidArgument());
    // Counting first means that bad input or a short target raises before anything is written.
    const uint32_t count = Utf8CharacterCount(first, last);
    if (static_cast<uint64_t>(targetEnd - target) < count)
        QV_RAISE(exception::BufferOverflow());
    const unsigned char* p = reinterpret_cast<const unsigned char*>(first);
    const unsigned char* end = reinterpret_cast<const unsigned char*>(last);
    wchar_t* out = target;
    while (p != end)
        *out++ = DecodeOne(p, end);
    return count;
}

void Utf8ToWide(const char* text, uint32_t length, StringBase<>& target)
{
    // Returns before text is used, so it may be null when the length is 0.
    if (length == 0) {
        target.resizeForOverwrite(0);
        return;
    }
    // Counting validates everything, so the target changes only once decoding cannot fail.
    const uint32_t count = Utf8CharacterCount(text, text + length);
    wchar_t* out = target.resizeForOverwrite(count);
    Utf8ToWide(text, text + length, out, out + count);
}

StringBase<> Utf8ToWide(const char* text, uint32_t length)
{
    StringBase<> result;
    Utf8ToWide(text, length, result);
    return result;
}

}  // namespace vks
}  // namespace qv
