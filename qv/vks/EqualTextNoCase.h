// Case-insensitive equality of texts, with the result of CompareTextNoCase(...) == 0 but without
// the system call where it cannot differ: when both texts are printable ASCII (0x20-0x7E) and the
// user's locale pairs every ASCII letter with its other case, ASCII case folding decides.
#pragma once

#include <cstdint>

namespace qv {
namespace vks {

// Counted wide texts; a null pointer with length 0 is "".
bool EqualTextNoCase(const wchar_t* a, uint32_t lengthA, const wchar_t* b, uint32_t lengthB) noexcept;

// The fast path alone: true when it could decide (both texts printable ASCII and the locale
// checked), with the answer in equal; false leaves the decision to the caller's system call.
bool TryAsciiEqualNoCase(const wchar_t* a, uint32_t lengthA, const wchar_t* b, uint32_t lengthB, bool& equal) noexcept;

// Whether the fast path is on in this process: decided once, by the system comparison in the
// user's default locale, that every ASCII letter equals its other case and that ASCII folding
// agrees with it on a fixed table of names (a Turkish-style locale, where I and i are no case
// pair, turns it off).
bool AsciiFoldingMatchesLocale() noexcept;

// The decision above, over a given equality of NUL-terminated texts (the system comparison in
// the user's locale for AsciiFoldingMatchesLocale).
bool AsciiFoldingAgreesWith(bool (*equal)(const wchar_t* a, const wchar_t* b)) noexcept;

}  // namespace vks
}  // namespace qv
