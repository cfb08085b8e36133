// Reads a counted UTF-8 string (u32 little-endian byte count, then that many bytes of UTF-8)
// at cursor, within [cursor, end). Short data raises DeserializationError, bad UTF-8
// InvalidSequence; on success cursor moves past the string. On failure target and cursor are
// unchanged.
#pragma once

#include <cstdint>

#include "qv/vks/StringBase.h"

namespace qv {
namespace vks {

void ReadCountedUtf8String(const uint8_t*& cursor, const uint8_t* end, StringBase<>& target);
void ReadCountedUtf8String(const char*& cursor, const char* end, StringBase<>& target);

}  // namespace vks
}  // namespace qv
