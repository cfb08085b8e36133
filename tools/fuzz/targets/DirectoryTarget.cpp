// The legacy library's directory listings and service hellos: what decodes encodes back to
// the same bytes (both forms are canonical).
#include "tools/fuzz/FuzzTarget.h"
#include "platform/transport/wire/DirectoryListing.h"
#include "platform/transport/wire/ServiceHello.h"

namespace {

// One entry fills list, text and data fields, the other leaves them at their defaults, and one
// listing has no entries, so mutations start from full, sparse and empty encodings.
std::vector<fuzz::Bytes> ListingSeeds()
{
    transport::wire::DirectoryEntry a;
    a.process = "proc";
    a.service = "PROCESS";
    a.port = 4711;
    a.list1 = {7, 8};
    a.text1 = "first";
    a.data = {1, 2, 3};
    transport::wire::DirectoryEntry b;
    b.process = "VeltoClassifieds";
    b.service = "CLASSADS";
    b.protocols = 3;
    return {transport::wire::EncodeDirectoryListing({a, b}), transport::wire::EncodeDirectoryListing({}),
            transport::wire::EncodeDirectoryListing({b})};
}

void RunListing(const std::uint8_t* data, std::size_t size)
{
    const fuzz::Bytes body(data, data + size);
    std::vector<transport::wire::DirectoryEntry> entries;
    // Comparing whole bodies also catches ignored trailing bytes: a listing accepted with one
    // extra byte would encode back one byte shorter. When decoding returns false the run ends
    // normally, so RunOne counts the input as accepted, not refused.
    if (transport::wire::DecodeDirectoryListing(body, entries))
        fuzz::Expect(transport::wire::EncodeDirectoryListing(entries) == body, "a listing encodes back to its bytes");
}

std::vector<fuzz::Bytes> HelloSeeds()
{
    transport::wire::ServiceHello h;
    h.process = "proc";
    h.service = "ZEZIRIVADI_BROWSER";
    return {transport::wire::EncodeServiceHello(h),
            transport::wire::EncodeServiceHello(transport::wire::ServiceHello())};
}

void RunHello(const std::uint8_t* data, std::size_t size)
{
    const fuzz::Bytes body(data, data + size);
    transport::wire::ServiceHello hello;
    if (transport::wire::DecodeServiceHello(body, hello))
        fuzz::Expect(transport::wire::EncodeServiceHello(hello) == body, "a hello encodes back to its bytes");
}

// The length of a target's name goes into the mutator's seed (9 here, 5 for hello), so a rename
// can change the inputs a given --seed produces.
const fuzz::FuzzRegistration listing("directory", ListingSeeds, RunListing);
const fuzz::FuzzRegistration hello("hello", HelloSeeds, RunHello);

}  // namespace
