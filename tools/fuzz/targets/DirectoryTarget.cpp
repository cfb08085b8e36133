// The legacy library's directory listings and service hellos: what decodes encodes back to
// the same bytes (both forms are canonical).
#include "tools/fuzz/FuzzTarget.h"
#include "platform/sksock/wire/DirectoryListing.h"
#include "platform/sksock/wire/ServiceHello.h"

namespace {

// One entry fills the lists, text and data, the other leaves them at their defaults. Together,
// alone and with no entry at all they give three listings.
std::vector<fuzz::Bytes> ListingSeeds()
{
    sksock::wire::DirectoryEntry a;
    a.process = "proc";
    a.service = "PROCESS";
    a.port = 4711;
    a.list1 = {7, 8};
    a.text1 = "first";
    a.data = {1, 2, 3};
    sksock::wire::DirectoryEntry b;
    b.process = "VeltoClassifieds";
    b.service = "CLASSADS";
    b.protocols = 3;
    return {sksock::wire::EncodeDirectoryListing({a, b}), sksock::wire::EncodeDirectoryListing({}),
            sksock::wire::EncodeDirectoryListing({b})};
}

void RunListing(const std::uint8_t* data, std::size_t size)
{
    // The whole input is the body; no byte is set aside as a selector.
    const fuzz::Bytes body(data, data + size);
    std::vector<sksock::wire::DirectoryEntry> entries;
    // Refused input is no failure. Accepted input must come back exactly, so a decoder that
    // skipped trailing bytes or took a second spelling of a value would fail here.
    if (sksock::wire::DecodeDirectoryListing(body, entries))
        fuzz::Expect(sksock::wire::EncodeDirectoryListing(entries) == body, "a listing encodes back to its bytes");
}

std::vector<fuzz::Bytes> HelloSeeds()
{
    sksock::wire::ServiceHello h;
    h.process = "proc";
    h.service = "ZEZIRIVADI_BROWSER";
    return {sksock::wire::EncodeServiceHello(h), sksock::wire::EncodeServiceHello(sksock::wire::ServiceHello())};
}

void RunHello(const std::uint8_t* data, std::size_t size)
{
    // Same round trip as RunListing: a refused hello ends the run quietly.
    const fuzz::Bytes body(data, data + size);
    sksock::wire::ServiceHello hello;
    if (sksock::wire::DecodeServiceHello(body, hello))
        fuzz::Expect(sksock::wire::EncodeServiceHello(hello) == body, "a hello encodes back to its bytes");
}

// Two separate targets, each with its own name, seeds and run function.
const fuzz::FuzzRegistration listing("directory", ListingSeeds, RunListing);
const fuzz::FuzzRegistration hello("hello", HelloSeeds, RunHello);

}  // namespace
