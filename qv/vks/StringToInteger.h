// Text to an unsigned integer (T: uint8_t, uint16_t or uint32_t) in radix 2..36.
// Not strict: leading blanks are skipped, conversion stops at the first character that is not a
// digit, and no digits give 0. Strict: the whole text must be digits (after an optional sign and,
// in radix 16, "0x"). A '-' in radix 10 negates in T's width. Overflow, a bad radix or (strict)
// a stray character raise UnableToConvert. Character classes come from the global locale.
#pragma once

#include <cstdint>

#include "qv/vks/StringBase.h"

namespace qv {
namespace vks {

template <class T>
T StringToInteger(const StringBase<>& text, uint32_t radix, bool strict);
template <class T>
T StringToInteger(const NarrowString& text, uint32_t radix, bool strict);

}  // namespace vks
}  // namespace qv
