#include "platform/qvvxtcor/wire/XTHandshake.h"

#include "platform/transport/wire/ByteReader.h"
#include "platform/transport/wire/ByteWriter.h"

namespace qvvxtcor::wire {

Bytes EncodeXTHello(const XTHello& hello)
{
    Bytes out;
    transport::wire::ByteWriter w(out);
    w.U16(hello.version);
    w.String(hello.process);
    w.String(hello.service);
    return out;
}

bool DecodeXTHello(const Bytes& body, XTHello& out)
{
    transport::wire::ByteReader r(body.data(), body.size());
    XTHello h;
    if (!r.U16(h.version) || !r.String(h.process) || !r.String(h.service) || !r.AtEnd())
        return false;
    out = std::move(h);
    return true;
}

Bytes EncodeU16Body(std::uint16_t value)
{
    Bytes out;
    transport::wire::ByteWriter(out).U16(value);
    return out;
}

Bytes EncodeU32Body(std::uint32_t value)
{
    Bytes out;
    transport::wire::ByteWriter(out).U32(value);
    return out;
}

bool DecodeU16Body(const Bytes& body, std::uint16_t& out)
{
    transport::wire::ByteReader r(body.data(), body.size());
    std::uint16_t v = 0;
    if (!r.U16(v) || !r.AtEnd())
        return false;
    out = v;
    return true;
}

bool DecodeU32Body(const Bytes& body, std::uint32_t& out)
{
    transport::wire::ByteReader r(body.data(), body.size());
    std::uint32_t v = 0;
    if (!r.U32(v) || !r.AtEnd())
        return false;
    out = v;
    return true;
}

}  // namespace qvvxtcor::wire
