// Turns message bytes into integers and raw spans, with PeekBytes as the one bounds check behind
// the reads. The position moves only after that check has passed.
#define QV_SOURCE "qv\\veltoXT\\compat\\wire\\WireReader"

#include "qv/veltoXT/compat/wire/WireReader.h"

#include "qv/vks/exception/Exception.h"
#include "qv/vks/exception/Raise.h"

namespace qv {
namespace veltoXT {
namespace compat {

const std::uint8_t* WireReader::PeekBytes(std::size_t count) const
{
    // Written as a subtraction because pos_ + count could wrap for a huge count; pos_ never
    // exceeds size_, so the difference cannot.
    if (count > size_ - pos_)
        QV_RAISE(qv::vks::exception::DeserializationError());
    return data_ + pos_;
}

const std::uint8_t* WireReader::ReadBytes(std::size_t count)
{
    const std::uint8_t* p = PeekBytes(count);
    pos_ += count;
    return p;
}

void WireReader::Seek(std::size_t position)
{
    if (position > size_)
        QV_RAISE(qv::vks::exception::DeserializationError());
    pos_ = position;
}

std::uint8_t WireReader::ReadU8() { return *ReadBytes(1); }

std::uint16_t WireReader::ReadU16()
{
    const std::uint8_t* p = ReadBytes(2);
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t WireReader::ReadU32()
{
    const std::uint8_t* p = ReadBytes(4);
    // The casts come before the shifts: a plain byte promotes to int, where 0x80 << 24 would not
    // fit.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint64_t WireReader::ReadU64()
{
    const std::uint8_t* p = PeekBytes(8);
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    pos_ += 8;
    return v;
}

}  // namespace compat
}  // namespace veltoXT
}  // namespace qv
