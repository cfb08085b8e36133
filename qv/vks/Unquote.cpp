/*
 * Strips single quotes in one pass over the text, tracking whether the current character lies
 * inside quotes.
 */
#include "qv/vks/Unquote.h"

namespace qv {
namespace vks {

StringBase<> Unquote(const StringBase<>& text)
{
    if (text.empty() || text[0] != L'\'')
        return text;
    StringBase<> result;
    // Output never exceeds the input's length, so one reservation suffices.
    result.reserve(text.length());
    bool quoted = false;
    const uint32_t length = text.length();
    for (uint32_t i = 0; i < length; ++i) {
        const wchar_t c = text[i];
        if (c != L'\'') {
            result.push_back(c);
        } else if (quoted && i + 1 < length && text[i + 1] == L'\'') {
            result.push_back(L'\'');
            // Skips the pair's second quote, which would otherwise toggle the state.
            ++i;
        } else {
            quoted = !quoted;
        }
    }
    return result;
}

}  // namespace vks
}  // namespace qv
