// One browse record as a service sends it:
//   u32 S (size of the fixed part after this word), u32 fieldMask, 4 reserved, 3 x u16 Separator,
//   u32 Number, u16 Word1, u16 Type, 4 reserved, u16 Word2, u16 Word3, u64 Quad1, u64 Quad2,
//   u64 Quad3, 4 reserved, u16 Word4, u32 DataLength, 4 reserved;
// then, from offset 4 + S and only for the bits of fieldMask: Name (0x0001), Extra (0x0010),
// Text (0x1000) as wire strings, and DataLength bytes of Data (0x4000).
#pragma once

#include <cstdint>

#include "browser/VeltoBrowser.h"
#include "qv/veltoXT/compat/wire/WireReader.h"

namespace skbrow {

// The smallest S: the bytes of the fixed part after its size word.
constexpr std::uint32_t kWireRecordFixedSize = 68;

// Parses one record at the reader's position into rec, which the caller zeroed. Returns true
// for a whole record. On a deserialization error returns false and rec holds what was stored
// before it: the separators as read, the other fixed fields only once the whole fixed part was
// read, the strings read so far; a data block that was cut leaves DataLength 0 and no Data.
// rec owns its strings and block either way. Raises std::bad_alloc when memory runs out.
bool ReadWireRecord(qv::veltoXT::compat::WireReader& reader, BrowseRecord& rec);

}  // namespace skbrow
