/*
 * Builds a class-ads reply in one pass: each length is written as zero and patched once the bytes
 * it covers are known.
 */
#include "simnet/ClassAdsMessages.h"

#include "simnet/WireWriter.h"

namespace simnet {

Bytes EncodeClassAdsReply(std::uint8_t code, const std::vector<Advertisement>& machines, bool withDetails)
{
    WireWriter out;
    out.U8(code);
    if (code == kClassAdsReplyCounted)
        out.U32(static_cast<std::uint32_t>(machines.size()));
    for (const Advertisement& m : machines) {
        const std::size_t lengthAt = out.Size();
        out.U32(0);
        out.WireString(m.name);
        const bool details = withDetails && m.hasDetails;
        // The stored flag is overridden either way, so it always agrees with whether a details
        // block follows.
        out.U32(details ? (m.flags | kAdvertDetailsFlag) : (m.flags & ~kAdvertDetailsFlag));
        if (details) {
            const std::size_t blockAt = out.Size();
            out.U32(0);
            out.Utf8String(m.detailName);
            out.Guid(m.id);
            // Counts its own four bytes: a 5-byte detail name gives 4 + 4 + 5 + 16 = 29. The entry
            // length below leaves its own four out.
            out.PatchU32(blockAt, static_cast<std::uint32_t>(out.Size() - blockAt));
        }
        out.PatchU32(lengthAt, static_cast<std::uint32_t>(out.Size() - lengthAt - 4));
    }
    return out.Take();
}

}  // namespace simnet
