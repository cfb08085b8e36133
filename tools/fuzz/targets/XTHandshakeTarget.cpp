// Bodies of the XT handshake frames: a hello, a version (accept, directory query) or a code
// (reject) that decodes encodes back to the same bytes, and a number body is taken exactly
// when it is the number's size.
#include "tools/fuzz/FuzzTarget.h"

#include "platform/qvvxtcor/wire/XTHandshake.h"

namespace {

namespace wire = qvvxtcor::wire;

std::vector<fuzz::Bytes> Seeds()
{
    wire::XTHello hello;
    hello.process = "proc";
    hello.service = "ZEZIRIVADI_BROWSER";
    wire::XTHello utf8;
    utf8.version = 7;
    utf8.process = "Proze\xC3\x9F";
    utf8.service = "PROCESS";
    return {wire::EncodeXTHello(hello), wire::EncodeXTHello(utf8), wire::EncodeXTHello(wire::XTHello()),
            wire::EncodeU16Body(wire::kXTWireVersion), wire::EncodeU32Body(wire::kRejectNoSuchService)};
}

void Run(const std::uint8_t* data, std::size_t size)
{
    const fuzz::Bytes body(data, data + size);
    wire::XTHello hello;
    if (wire::DecodeXTHello(body, hello))
        fuzz::Expect(wire::EncodeXTHello(hello) == body, "a hello encodes back to its bytes");
    std::uint16_t version = 0;
    const bool isU16 = wire::DecodeU16Body(body, version);
    fuzz::Expect(isU16 == (size == 2), "a version body is taken exactly when it is two bytes");
    if (isU16)
        fuzz::Expect(wire::EncodeU16Body(version) == body, "a version body encodes back to its bytes");
    std::uint32_t code = 0;
    const bool isU32 = wire::DecodeU32Body(body, code);
    fuzz::Expect(isU32 == (size == 4), "a code body is taken exactly when it is four bytes");
    if (isU32)
        fuzz::Expect(wire::EncodeU32Body(code) == body, "a code body encodes back to its bytes");
}

const fuzz::FuzzRegistration registration("xt-handshake", Seeds, Run);

}  // namespace
