// UTF-8 to UTF-16 for text received from the network. Only the basic plane is accepted: lead
// bytes 0xF0 and above, 0x80-0xC1, overlong three-byte forms, bad continuations and sequences
// cut off by the end of the input raise InvalidSequence.
#pragma once

#include <cstdint>

#include "qv/vks/StringBase.h"

namespace qv {
namespace vks {

// The number of UTF-16 characters of [first, last); validates the whole input.
uint32_t Utf8CharacterCount(const char* first, const char* last);

// Decodes [first, last) into [target, targetEnd) and returns the characters written. A null or
// inverted target range raises InvalidArgument, one too small for the input BufferOverflow.
uint32_t Utf8ToWide(const char* first, const char* last, wchar_t* target, wchar_t* targetEnd);

StringBase<> Utf8ToWide(const char* text, uint32_t length);
// Into target, reusing its buffer under the assignment rule; target is unchanged on failure.
void Utf8ToWide(const char* text, uint32_t length, StringBase<>& target);

}  // namespace vks
}  // namespace qv
