#include "simnet/RequestReader.h"

namespace simnet {

bool RequestReader::U8(std::uint8_t& value)
{
    if (!Has(1))
        return Fail();
    value = bytes_[pos_++];
    return true;
}

bool RequestReader::U16(std::uint16_t& value)
{
    if (!Has(2))
        return Fail();
    value = static_cast<std::uint16_t>(bytes_[pos_] | (bytes_[pos_ + 1] << 8));
    pos_ += 2;
    return true;
}

bool RequestReader::WireString(std::wstring& text)
{
    if (!Has(1))
        return Fail();
    if (Has(4) && bytes_[pos_] == 0 && bytes_[pos_ + 1] == 0 && bytes_[pos_ + 2] == 0 && bytes_[pos_ + 3] == 0) {
        pos_ += 4;
        text.clear();
        return true;
    }
    const std::uint8_t first = bytes_[pos_];
    if (first & 0x1)
        return Fail();
    const bool wide = (first & 0x2) != 0;
    std::uint32_t length = 0;
    std::size_t header = 0;
    if ((first & 0x4) == 0) {
        header = 1;
        length = first >> 3;
    } else if ((first & 0x8) == 0) {
        if (!Has(2))
            return Fail();
        header = 2;
        length = static_cast<std::uint32_t>(bytes_[pos_] | (bytes_[pos_ + 1] << 8)) >> 4;
    } else if ((first & 0x10) == 0) {
        if (!Has(4))
            return Fail();
        header = 4;
        std::uint32_t word = 0;
        for (int i = 0; i < 4; ++i)
            word |= static_cast<std::uint32_t>(bytes_[pos_ + i]) << (8 * i);
        length = word >> 5;
    } else {
        return Fail();
    }
    const std::size_t terminator = wide ? 2 : 1;
    if (wide && length % 2 != 0)
        return Fail();
    if (!Has(header) || bytes_.size() - pos_ - header < length || bytes_.size() - pos_ - header - length < terminator) {
        return Fail();
    }
    std::size_t p = pos_ + header;
    std::wstring out;
    if (wide) {
        out.reserve(length / 2);
        for (std::uint32_t i = 0; i < length; i += 2, p += 2) {
            out.push_back(static_cast<wchar_t>(bytes_[p] | (bytes_[p + 1] << 8)));
        }
    } else {
        out.reserve(length);
        for (std::uint32_t i = 0; i < length; ++i, ++p)
            out.push_back(static_cast<wchar_t>(bytes_[p]));
    }
    pos_ = p + terminator;
    text.swap(out);
    return true;
}

}  // namespace simnet
