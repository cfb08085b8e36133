#include "platform/transport/wire/Frame.h"

#include "platform/transport/wire/ByteWriter.h"

#include <stdexcept>

namespace transport::wire {

void AppendFrameHeader(Bytes& out, FrameKind kind, std::size_t bodySize)
{
    if (bodySize > kMaxFrameBody)
        throw std::length_error("frame body beyond the limit");
    ByteWriter w(out);
    w.U32(static_cast<std::uint32_t>(bodySize + 1));
    w.U8(static_cast<std::uint8_t>(kind));
}

Bytes EncodeFrame(FrameKind kind, const std::uint8_t* body, std::size_t bodySize)
{
    Bytes out;
    out.reserve(kFrameHeaderSize + bodySize);
    AppendFrameHeader(out, kind, bodySize);
    ByteWriter(out).Raw(body, bodySize);
    return out;
}

}  // namespace transport::wire
