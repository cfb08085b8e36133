// The XT directory's listings: what decodes encodes back to the same bytes (the form is
// canonical), and a listing refused leaves the caller's entries as they were.
#include "tools/fuzz/FuzzTarget.h"

#include "platform/qvvxtcor/wire/XTListing.h"

namespace {

namespace wire = qvvxtcor::wire;

std::vector<fuzz::Bytes> Seeds()
{
    wire::XTDirectoryEntry a;
    a.process = "proc";
    a.service = "PROCESS";
    a.protocols = 1;
    a.port = 4711;
    a.list1 = {7, 8};
    a.list2 = {3};
    a.text1 = "first";
    a.text2 = "second";
    a.data = {1, 2, 3};
    wire::XTDirectoryEntry b;
    b.process = "VeltoClassifieds";
    b.service = "CLASSADS";
    b.protocols = 3;
    return {wire::EncodeXTListing({a, b}), wire::EncodeXTListing({}), wire::EncodeXTListing({b})};
}

void Run(const std::uint8_t* data, std::size_t size)
{
    const fuzz::Bytes body(data, data + size);
    wire::XTDirectoryEntry marker;
    marker.process = "marker";
    std::vector<wire::XTDirectoryEntry> entries{marker};
    if (wire::DecodeXTListing(body, entries))
        fuzz::Expect(wire::EncodeXTListing(entries) == body, "a listing encodes back to its bytes");
    else
        fuzz::Expect(entries.size() == 1 && entries[0].process == "marker", "a refused listing changes nothing");
}

const fuzz::FuzzRegistration registration("xt-listing", Seeds, Run);

}  // namespace
