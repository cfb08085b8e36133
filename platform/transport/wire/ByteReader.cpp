#include "platform/transport/wire/ByteReader.h"
#include "platform/transport/wire/LittleEndian.h"

namespace transport::wire {

bool ByteReader::Take(std::size_t n, const std::uint8_t*& at)
{
    if (!ok_ || n > left_) {
        ok_ = false;
        return false;
    }
    at = data_;
    data_ += n;
    left_ -= n;
    return true;
}

bool ByteReader::U8(std::uint8_t& v)
{
    const std::uint8_t* p;
    if (!Take(1, p))
        return false;
    v = p[0];
    return true;
}

bool ByteReader::U16(std::uint16_t& v)
{
    const std::uint8_t* p;
    if (!Take(2, p))
        return false;
    v = static_cast<std::uint16_t>(p[0] | (p[1] << 8));
    return true;
}

bool ByteReader::U32(std::uint32_t& v)
{
    const std::uint8_t* p;
    if (!Take(4, p))
        return false;
    v = LoadU32LE(p);
    return true;
}

bool ByteReader::String(std::string& out)
{
    std::uint32_t n;
    const std::uint8_t* p;
    if (!U32(n) || !Take(n, p))
        return false;
    out.assign(reinterpret_cast<const char*>(p), n);
    return true;
}

bool ByteReader::Block(std::vector<std::uint8_t>& out)
{
    std::uint32_t n;
    const std::uint8_t* p;
    if (!U32(n) || !Take(n, p))
        return false;
    out.assign(p, p + n);
    return true;
}

bool ByteReader::U16List(std::vector<std::uint16_t>& out)
{
    std::uint32_t n;
    if (!U32(n))
        return false;
    // Each element takes two bytes: a count beyond what remains is malformed, checked before
    // anything is allocated.
    if (n > left_ / 2) {
        ok_ = false;
        return false;
    }
    out.clear();
    out.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint16_t v;
        U16(v);
        out.push_back(v);
    }
    return true;
}

}  // namespace transport::wire
