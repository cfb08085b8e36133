#pragma once
// A GUID in the Windows layout, with its registry-style text form
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" and its 16-byte wire form.
#include "qv/vks/StringBase.h"

#include <cstdint>

namespace qv {
namespace vks {

struct Guid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];

    // The nil GUID (all zero).
    Guid() noexcept;
    // Parses the 38-character text form (hex digits in either case); anything else raises
    // BadGuidString.
    explicit Guid(const StringBase<>& text);

    bool operator==(const Guid& other) const noexcept;
    bool operator!=(const Guid& other) const noexcept { return !(*this == other); }
    bool IsNil() const noexcept;

    // The text form with upper-case digits.
    StringBase<> ToString() const;
};

static_assert(sizeof(Guid) == 16, "a Guid is the 16 bytes of a Windows GUID");

// Reads the wire form at cursor within [cursor, end): Data1, Data2 and Data3 little-endian, then
// the 8 bytes of Data4. Fewer than 16 bytes raise DeserializationError and leave cursor and
// target unchanged; otherwise cursor moves 16 bytes on.
void ReadWireGuid(const uint8_t*& cursor, const uint8_t* end, Guid& target);

}  // namespace vks
}  // namespace qv
