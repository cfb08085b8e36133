#include "platform/qvvxtcor/wire/XTListing.h"

#include "platform/qvvxtcor/wire/XTHandshake.h"
#include "platform/transport/wire/ByteReader.h"
#include "platform/transport/wire/ByteWriter.h"

namespace qvvxtcor::wire {

Bytes EncodeXTListing(const std::vector<XTDirectoryEntry>& entries)
{
    Bytes out;
    transport::wire::ByteWriter w(out);
    w.U16(kXTWireVersion);
    w.U32(static_cast<std::uint32_t>(entries.size()));
    for (const XTDirectoryEntry& e : entries)
        transport::wire::WriteDirectoryEntry(w, e);
    return out;
}

bool DecodeXTListing(const Bytes& body, std::vector<XTDirectoryEntry>& out)
{
    transport::wire::ByteReader r(body.data(), body.size());
    std::uint16_t version = 0;
    std::uint32_t count = 0;
    if (!r.U16(version) || version != kXTWireVersion || !r.U32(count))
        return false;
    std::vector<XTDirectoryEntry> entries;
    for (std::uint32_t i = 0; i < count; ++i) {
        XTDirectoryEntry e;
        if (!transport::wire::ReadDirectoryEntry(r, e))
            return false;
        entries.push_back(std::move(e));
    }
    if (!r.AtEnd())
        return false;
    out = std::move(entries);
    return true;
}

}  // namespace qvvxtcor::wire
