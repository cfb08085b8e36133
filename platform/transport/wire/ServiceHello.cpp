#include "platform/transport/wire/ServiceHello.h"

#include "platform/transport/wire/ByteReader.h"
#include "platform/transport/wire/ByteWriter.h"

namespace transport::wire {

Bytes EncodeServiceHello(const ServiceHello& hello)
{
    Bytes out;
    ByteWriter w(out);
    w.String(hello.process);
    w.String(hello.service);
    return out;
}

bool DecodeServiceHello(const Bytes& body, ServiceHello& out)
{
    ByteReader r(body.data(), body.size());
    ServiceHello h;
    r.String(h.process);
    r.String(h.service);
    if (!r.AtEnd())
        return false;
    out = std::move(h);
    return true;
}

}  // namespace transport::wire
