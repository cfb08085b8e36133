// Reads a string stored as a 4-byte little-endian byte count followed by that many bytes of UTF-8,
// and moves the cursor past both.
#define QV_SOURCE "qv\\vks\\ReadCountedUtf8String"
#include "qv/vks/ReadCountedUtf8String.h"

#include "qv/vks/Utf8ToWide.h"
#include "qv/vks/exception/Exception.h"
#include "qv/vks/exception/Raise.h"

namespace qv {
namespace vks {

void ReadCountedUtf8String(const uint8_t*& cursor, const uint8_t* end, StringBase<>& target)
{
    if (cursor == nullptr || end < cursor || end - cursor < 4)
        QV_RAISE(exception::DeserializationError());
    const uint32_t count = static_cast<uint32_t>(cursor[0]) | static_cast<uint32_t>(cursor[1]) << 8 |
                           static_cast<uint32_t>(cursor[2]) << 16 | static_cast<uint32_t>(cursor[3]) << 24;
    // Compares the count with the bytes left rather than adding it to cursor, so a huge count
    // cannot overflow the pointer.
    if (static_cast<uint64_t>(end - cursor - 4) < count)
        QV_RAISE(exception::DeserializationError());
    Utf8ToWide(reinterpret_cast<const char*>(cursor + 4), count, target);
    // Advanced last, so a raise before this point leaves cursor where it was.
    cursor += 4 + static_cast<size_t>(count);
}

void ReadCountedUtf8String(const char*& cursor, const char* end, StringBase<>& target)
{
    // Works on a copy, written back only after success.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(cursor);
    ReadCountedUtf8String(bytes, reinterpret_cast<const uint8_t*>(end), target);
    cursor = reinterpret_cast<const char*>(bytes);
}

}  // namespace vks
}  // namespace qv
