#include "Mutator.h"

#include <algorithm>

namespace fuzz {

// The state must not be 0, since the shifts and xors would keep it there for good; the constructor
// replaces a zero seed for that reason.
std::uint64_t Mutator::Random()
{
    // xorshift64*
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 2685821657736338717ull;
}

std::vector<std::uint8_t> Mutator::Next(const std::vector<std::vector<std::uint8_t>>& corpus)
{
    std::vector<std::uint8_t> input = corpus.empty() ? std::vector<std::uint8_t>() : corpus[Below(corpus.size())];
    const std::size_t rounds = 1 + Below(4);
    for (std::size_t i = 0; i < rounds; ++i)
        MutateOnce(input, corpus);
    // Inserts and splices may grow the input past the limit between rounds, so the cut comes once,
    // after the last.
    if (input.size() > maxSize_)
        input.resize(maxSize_);
    return input;
}

namespace {

// Bytes that decoders treat specially: small counts, separators, quotes, brackets, UTF-8 lead
// and continuation bytes, line ends.
const std::uint8_t kBytes[] = {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x22, 0x3B, 0x3D, 0x5B, 0x5C, 0x5D,
                               0x7F, 0x80, 0xBF, 0xC0, 0xE0, 0xED, 0xEF, 0xF0, 0xFE, 0xFF, 0x0D, 0x0A};

}  // namespace

void Mutator::MutateOnce(std::vector<std::uint8_t>& input, const std::vector<std::vector<std::uint8_t>>& corpus)
{
    switch (Below(8)) {
    case 0:
        FlipBit(input);
        break;
    case 1:
        SetByte(input);
        break;
    case 2:
        Insert(input);
        break;
    case 3:
        Delete(input);
        break;
    case 4:
        Splice(input, corpus);
        break;
    case 5:
    case 6:
        EditLengthField(input);
        break;
    default:
        Truncate(input);
        break;
    }
}

std::uint8_t Mutator::AnyByte()
{
    return Below(2) ? kBytes[Below(sizeof kBytes)] : static_cast<std::uint8_t>(Random());
}

std::size_t Mutator::RunLength() { return 1 + Below(Below(4) == 0 ? 64 : 4); }

void Mutator::FlipBit(std::vector<std::uint8_t>& input)
{
    if (input.empty())
        return;
    // The value before the position, as the draws have always been made.
    const std::uint8_t bit = static_cast<std::uint8_t>(1u << Below(8));
    input[Below(input.size())] ^= bit;
}

void Mutator::SetByte(std::vector<std::uint8_t>& input)
{
    if (input.empty())
        return;
    const std::uint8_t value = AnyByte();  // before the position, as for FlipBit
    input[Below(input.size())] = value;
}

void Mutator::Insert(std::vector<std::uint8_t>& input)
{
    const std::size_t at = Below(input.size() + 1);
    const std::size_t count = RunLength();
    const std::uint8_t value = AnyByte();
    input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), count, value);
}

void Mutator::Delete(std::vector<std::uint8_t>& input)
{
    if (input.empty())
        return;
    const std::size_t at = Below(input.size());
    const std::size_t count = std::min(input.size() - at, RunLength());
    input.erase(input.begin() + static_cast<std::ptrdiff_t>(at),
                input.begin() + static_cast<std::ptrdiff_t>(at + count));
}

// A piece of another seed in place of the tail or a middle piece.
void Mutator::Splice(std::vector<std::uint8_t>& input, const std::vector<std::vector<std::uint8_t>>& corpus)
{
    if (corpus.empty())
        return;
    const std::vector<std::uint8_t>& other = corpus[Below(corpus.size())];
    const std::size_t from = Below(other.size() + 1);
    const std::size_t count = Below(other.size() - from + 1);
    const std::size_t at = Below(input.size() + 1);
    if (Below(2))
        input.resize(at);
    input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), other.begin() + static_cast<std::ptrdiff_t>(from),
                 other.begin() + static_cast<std::ptrdiff_t>(from + count));
}

// A u8, u16 or u32 little-endian set to a boundary value or the input's size give or take a
// little, sometimes shifted into the shape of a wire-string head.
void Mutator::EditLengthField(std::vector<std::uint8_t>& input)
{
    const std::size_t width = std::size_t(1) << Below(3);  // 1, 2 or 4 bytes
    if (input.size() < width)
        return;
    const std::size_t at = Below(input.size() - width + 1);
    const std::uint32_t size = static_cast<std::uint32_t>(input.size());
    const std::uint32_t values[] = {0,
                                    1,
                                    2,
                                    0x7F,
                                    0x80,
                                    0xFF,
                                    0x100,
                                    0x7FFF,
                                    0xFFFF,
                                    0x10000,
                                    0x7FFFFFFF,
                                    0x80000000u,
                                    0xFFFFFFFFu,
                                    size,
                                    size - 1,
                                    size + 1,
                                    size - static_cast<std::uint32_t>(at),
                                    static_cast<std::uint32_t>(Random() % 300)};
    std::uint32_t value = values[Below(sizeof values / sizeof values[0])];
    if (Below(4) == 0)
        value = (value << 3) | 0x4;  // the shape of a wire-string head
    for (std::size_t i = 0; i < width; ++i)
        input[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void Mutator::Truncate(std::vector<std::uint8_t>& input)
{
    if (!input.empty())
        input.resize(Below(input.size()));
}

}  // namespace fuzz
