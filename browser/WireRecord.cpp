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

bool ReadWireRecord(WireReader& reader, BrowseRecord& rec)
{
    try {
        const std::size_t start = reader.Position();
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

        if (fieldMask & BrowseFieldName)
            rec.Name = WireTextToBstr(ReadTaggedWireString(reader));
        if (fieldMask & BrowseFieldExtra)
            rec.Extra = WireTextToBstr(ReadTaggedWireString(reader));
        if (fieldMask & BrowseFieldText)
            rec.Text = WireTextToBstr(ReadTaggedWireString(reader));
        if (fieldMask & BrowseFieldData) {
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
    } catch (const qv::vks::exception::DeserializationError&) {
        // A block that was not read is not announced.
        if ((rec.fieldMask & BrowseFieldData) && rec.Data == nullptr)
            rec.DataLength = 0;
        return false;
    }
}

}  // namespace skbrow
