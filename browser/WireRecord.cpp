#include "browser/WireRecord.h"

#include <objbase.h>

#include <cstring>
#include <new>

#include "qv/veltoXT/compat/wire/WireString.h"
#include "qv/vks/exception/Exception.h"

namespace skbrow {

using qv::veltoXT::compat::ReadTaggedWireString;
using qv::veltoXT::compat::WireReader;
using qv::veltoXT::compat::WireTextToBstr;

namespace {

// The fixed part: S and the bytes it counts in its smallest form.
constexpr std::size_t kFixedBytes = sizeof(std::uint32_t) + kWireRecordFixedSize;

template <class T>
T Load(const std::uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);  // the wire is little-endian, as is the target
    return v;
}

// The whole fixed part lies at p: every field at once, no bounds check per field.
void DecodeFixed(const std::uint8_t* p, BrowseRecord& rec)
{
    rec.fieldMask = Load<std::uint32_t>(p + 4);
    for (int i = 0; i < 3; ++i)
        rec.Separator[i] = static_cast<wchar_t>(Load<std::uint16_t>(p + 12 + 2 * i));
    rec.Number = Load<std::uint32_t>(p + 18);
    rec.Word1 = Load<std::uint16_t>(p + 22);
    rec.Type = Load<std::uint16_t>(p + 24);
    rec.Word2 = Load<std::uint16_t>(p + 30);
    rec.Word3 = Load<std::uint16_t>(p + 32);
    rec.Quad1 = Load<std::uint64_t>(p + 34);
    rec.Quad2 = Load<std::uint64_t>(p + 42);
    rec.Quad3 = Load<std::uint64_t>(p + 50);
    rec.Word4 = Load<std::uint16_t>(p + 62);
    rec.DataLength = Load<std::uint32_t>(p + 64);
}

// The strings and block that fieldMask announces, from the reader's position.
bool ReadVariablePart(WireReader& reader, BrowseRecord& rec)
{
    const std::uint32_t fieldMask = rec.fieldMask;
    if (fieldMask & BrowseFieldName)
        rec.Name = WireTextToBstr(ReadTaggedWireString(reader));
    if (fieldMask & BrowseFieldExtra)
        rec.Extra = WireTextToBstr(ReadTaggedWireString(reader));
    if (fieldMask & BrowseFieldText)
        rec.Text = WireTextToBstr(ReadTaggedWireString(reader));
    if (fieldMask & BrowseFieldData) {
        const std::uint32_t dataLength = rec.DataLength;
        const std::uint8_t* bytes = reader.ReadBytes(dataLength);
        if (dataLength != 0) {
            void* block = CoTaskMemAlloc(dataLength);
            if (block == nullptr)
                throw std::bad_alloc();
            std::memcpy(block, bytes, dataLength);
            rec.Data = static_cast<std::uint8_t*>(block);
        }
    }
    return true;
}

}  // namespace

bool ReadWireRecord(WireReader& reader, BrowseRecord& rec)
{
    try {
        const std::size_t start = reader.Position();
        if (reader.Remaining() >= kFixedBytes) {
            const std::uint8_t* p = reader.PeekBytes(kFixedBytes);
            DecodeFixed(p, rec);
            // A longer fixed part from a newer service is skipped; S counts from after its own word.
            reader.Seek(start + 4 + Load<std::uint32_t>(p));
            return ReadVariablePart(reader, rec);
        }
        const std::uint32_t fixedSize = reader.ReadU32();
        const std::uint32_t fieldMask = reader.ReadU32();
        reader.Skip(4);
        for (wchar_t& c : rec.Separator)
            c = static_cast<wchar_t>(reader.ReadU16());
        const std::uint32_t number = reader.ReadU32();
        const std::uint16_t word1 = reader.ReadU16();
        const std::uint16_t type = reader.ReadU16();
        reader.Skip(4);
        const std::uint16_t word2 = reader.ReadU16();
        const std::uint16_t word3 = reader.ReadU16();
        const std::uint64_t quad1 = reader.ReadU64();
        const std::uint64_t quad2 = reader.ReadU64();
        const std::uint64_t quad3 = reader.ReadU64();
        reader.Skip(4);
        const std::uint16_t word4 = reader.ReadU16();
        const std::uint32_t dataLength = reader.ReadU32();
        reader.Skip(4);

        rec.fieldMask = fieldMask;
        rec.Number = number;
        rec.Word1 = word1;
        rec.Type = type;
        rec.Word2 = word2;
        rec.Word3 = word3;
        rec.Quad1 = quad1;
        rec.Quad2 = quad2;
        rec.Quad3 = quad3;
        rec.Word4 = word4;

        rec.DataLength = dataLength;

        // A longer fixed part from a newer service is skipped; S counts from after its own word.
        reader.Seek(start + 4 + fixedSize);
        return ReadVariablePart(reader, rec);
    } catch (const qv::vks::exception::DeserializationError&) {
        // A block that was not read is not announced.
        if ((rec.fieldMask & BrowseFieldData) && rec.Data == nullptr)
            rec.DataLength = 0;
        return false;
    }
}

}  // namespace skbrow
