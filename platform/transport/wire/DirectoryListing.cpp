#include "platform/transport/wire/DirectoryListing.h"

#include "platform/transport/wire/ByteReader.h"
#include "platform/transport/wire/ByteWriter.h"

namespace transport::wire {

namespace {
// The fewest bytes one entry takes: seven counts of four bytes, the protocol byte and the port.
constexpr std::size_t kMinEntrySize = 7 * 4 + 1 + 2;
}  // namespace

void WriteDirectoryEntry(ByteWriter& w, const DirectoryEntry& e)
{
    w.String(e.process);
    w.String(e.service);
    w.U8(e.protocols);
    w.U16(e.port);
    w.U16List(e.list1);
    w.U16List(e.list2);
    w.String(e.text1);
    w.String(e.text2);
    w.Block(e.data);
}

bool ReadDirectoryEntry(ByteReader& r, DirectoryEntry& e)
{
    r.String(e.process);
    r.String(e.service);
    r.U8(e.protocols);
    r.U16(e.port);
    r.U16List(e.list1);
    r.U16List(e.list2);
    r.String(e.text1);
    r.String(e.text2);
    r.Block(e.data);
    return r.Ok();
}

Bytes EncodeDirectoryListing(const std::vector<DirectoryEntry>& entries)
{
    Bytes out;
    ByteWriter w(out);
    w.U32(static_cast<std::uint32_t>(entries.size()));
    for (const DirectoryEntry& e : entries)
        WriteDirectoryEntry(w, e);
    return out;
}

bool DecodeDirectoryListing(const Bytes& body, std::vector<DirectoryEntry>& out)
{
    ByteReader r(body.data(), body.size());
    std::uint32_t count = 0;
    if (!r.U32(count) || count > r.Remaining() / kMinEntrySize)
        return false;
    std::vector<DirectoryEntry> entries(count);
    for (DirectoryEntry& e : entries)
        if (!ReadDirectoryEntry(r, e))
            return false;
    if (!r.AtEnd())
        return false;
    out = std::move(entries);
    return true;
}

}  // namespace transport::wire
