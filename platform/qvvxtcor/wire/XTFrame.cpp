#include "platform/qvvxtcor/wire/XTFrame.h"

#include <stdexcept>

namespace qvvxtcor::wire {

void AppendXTHeader(Bytes& out, std::uint8_t type, std::size_t size)
{
    if (size > kMaxPayload)
        throw std::length_error("XT payload beyond the limit");
    // Type 0x80 with 5 payload bytes gives 0x80000005, sent low byte first as 05 00 00 80. A size
    // above 24 bits would spill into the type, hence the check before.
    const std::uint32_t header = static_cast<std::uint32_t>(size) | (static_cast<std::uint32_t>(type) << 24);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(header >> (8 * i)));
}

Bytes EncodeXTFrame(std::uint8_t type, const std::uint8_t* payload, std::size_t size)
{
    Bytes out;
    out.reserve(kHeaderSize + size);
    AppendXTHeader(out, type, size);
    if (size != 0)
        out.insert(out.end(), payload, payload + size);
    return out;
}

}  // namespace qvvxtcor::wire
