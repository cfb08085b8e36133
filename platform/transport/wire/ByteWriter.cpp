#include "platform/transport/wire/ByteWriter.h"

#include <stdexcept>

namespace transport::wire {

void ByteWriter::U16(std::uint16_t v)
{
    out_.push_back(static_cast<std::uint8_t>(v));
    out_.push_back(static_cast<std::uint8_t>(v >> 8));
}

void ByteWriter::U32(std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void ByteWriter::Raw(const std::uint8_t* data, std::size_t size)
{
    if (size != 0)
        out_.insert(out_.end(), data, data + size);
}

void ByteWriter::Count(std::size_t n)
{
    if (n > 0xFFFFFFFFu)
        throw std::length_error("count beyond u32");
    U32(static_cast<std::uint32_t>(n));
}

void ByteWriter::String(const std::string& utf8)
{
    Count(utf8.size());
    Raw(reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size());
}

void ByteWriter::Block(const Bytes& bytes)
{
    Count(bytes.size());
    Raw(bytes.data(), bytes.size());
}

void ByteWriter::U16List(const std::vector<std::uint16_t>& values)
{
    Count(values.size());
    for (std::uint16_t v : values)
        U16(v);
}

}  // namespace transport::wire
