/*
 * Builds the messages of the browse services as byte vectors, filling a local WireWriter field by
 * field and taking its buffer at the end. WriteRecord appends a single record to a writer the
 * caller owns, and EncodeRecordLists calls it to pack a listing into one reply or several. A
 * message carries no overall length here, since the transport frames it; only records may have a
 * length of their own.
 */
#include "simnet/ServiceMessages.h"

#include <algorithm>
#include <stdexcept>

namespace simnet {

Bytes EncodeVersionChoice(std::uint8_t version) { return Bytes{kMsgVersionChoice, 0x01, version}; }

void WriteRecord(WireWriter& out, const PlantRecord& r, std::uint8_t framing)
{
    if (r.fixedSize < kRecordFixedSize)
        throw std::invalid_argument("record fixed part below 68 bytes");
    const std::size_t lengthAt = out.Size();
    if (framing != 1)
        out.U32(0);  // patched below
    // Taken after the length word, so the length patched in at the end leaves out its own four
    // bytes. A 90-byte record with a framePadding of 6 is announced as 96.
    const std::size_t start = out.Size();
    out.U32(r.fixedSize);
    out.U32(r.fieldMask);
    out.Fill(4, r.reservedFill);
    for (std::uint16_t c : r.separator)
        out.U16(c);
    out.U32(r.number);
    out.U16(r.word1);
    out.U16(r.type);
    out.Fill(4, r.reservedFill);
    out.U16(r.word2);
    out.U16(r.word3);
    out.U64(r.quad1);
    out.U64(r.quad2);
    out.U64(r.quad3);
    out.Fill(4, r.reservedFill);
    out.U16(r.word4);
    if (r.data.size() > 0xFFFFFFFFu)
        throw std::length_error("data block too long");
    out.U32(static_cast<std::uint32_t>(r.data.size()));
    out.Fill(4, r.reservedFill);
    // The size check at the top keeps this subtraction from wrapping. A fixedSize four above
    // kRecordFixedSize adds four filler bytes, which a reader can pass over only by trusting the
    // size at the record's start.
    out.Fill(r.fixedSize - kRecordFixedSize, 0xEE);  // a newer service's fields, unknown to readers
    if (r.fieldMask & kFieldName)
        out.WireString(r.name);
    if (r.fieldMask & kFieldExtra)
        out.WireString(r.extra);
    if (r.fieldMask & kFieldText)
        out.WireString(r.text);
    // Goes out without a length in front, so a reader depends on the count in the fixed part.
    if (r.fieldMask & kFieldData)
        out.Raw(r.data);
    if (framing != 1) {
        out.Fill(r.framePadding, 0xDD);
        const std::size_t length = out.Size() - start;
        if (length > 0xFFFFFFFFu)
            throw std::length_error("record too long");
        out.PatchU32(lengthAt, static_cast<std::uint32_t>(length));
    }
}

std::vector<Bytes> EncodeRecordLists(std::uint8_t type, const std::wstring& path, std::int32_t status,
                                     const std::vector<PlantRecord>& records, std::uint8_t framing, std::uint32_t chunk)
{
    std::vector<Bytes> replies;
    // A failed listing stops after the status: not even the record count follows.
    if (status < 0) {
        WireWriter out;
        out.U8(type);
        out.WireString(path);
        out.I32(status);
        replies.push_back(out.Take());
        return replies;
    }
    const std::size_t perReply = (chunk == 0 || chunk > 0xFFFF) ? 0xFFFF : chunk;
    std::size_t next = 0;
    // The body runs once even for an empty listing, so the client still gets a final reply with
    // its path and a count of 0. Five records with a chunk of 2 give replies of 2, 2 and 1, and
    // only the third carries the path.
    do {
        const std::size_t count = std::min(perReply, records.size() - next);
        const bool last = next + count == records.size();
        WireWriter out;
        out.U8(type);
        out.WireString(last ? path : std::wstring());
        out.I32(status);
        out.U16(static_cast<std::uint16_t>(count));
        for (std::size_t i = 0; i < count; ++i)
            WriteRecord(out, records[next + i], framing);
        replies.push_back(out.Take());
        next += count;
    } while (next < records.size());
    return replies;
}

Bytes EncodeResolution(const std::wstring& path, std::int32_t status, const std::wstring& machine,
                       const std::wstring& process, const std::wstring& service, bool hasItemPath,
                       const std::wstring& itemPath)
{
    WireWriter out;
    out.U8(kMsgResolution);
    out.WireString(path);
    out.I32(status);
    if (status >= 0) {
        out.U8(hasItemPath ? 0x01 : 0x00);
        out.WireString(machine);
        out.WireString(process);
        out.WireString(service);
        if (hasItemPath)
            out.WireString(itemPath);
    }
    return out.Take();
}

Bytes EncodeChangeNotice(std::uint8_t type, const std::wstring& path)
{
    WireWriter out;
    out.U8(type);
    out.WireString(path);
    return out.Take();
}

}  // namespace simnet
