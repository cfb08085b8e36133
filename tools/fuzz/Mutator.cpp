/*
 * Derives new inputs from a corpus by copying one seed and damaging the copy a few times. Next
 * picks the seed and the number of rounds, MutateOnce applies one randomly chosen edit per round,
 * and both draw their choices from the single generator state. The same seed, corpus and sequence
 * of calls therefore give the same inputs, while an added or reordered draw changes what follows.
 */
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

void Mutator::MutateOnce(std::vector<std::uint8_t>& input, const std::vector<std::vector<std::uint8_t>>& corpus)
{
    static const std::uint8_t kBytes[] = {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x22, 0x3B, 0x3D, 0x5B, 0x5C, 0x5D,
                                          0x7F, 0x80, 0xBF, 0xC0, 0xE0, 0xED, 0xEF, 0xF0, 0xFE, 0xFF, 0x0D, 0x0A};
    // Length-field edits own two of the eight values and so come up twice as often as each other
    // kind.
    switch (Below(8)) {
    case 0:  // bit flip
        if (!input.empty())
            input[Below(input.size())] ^= static_cast<std::uint8_t>(1u << Below(8));
        break;
    case 1:  // byte set
        if (!input.empty())
            input[Below(input.size())] = Below(2) ? kBytes[Below(sizeof kBytes)] : static_cast<std::uint8_t>(Random());
        break;
    case 2: {  // insert
        const std::size_t at = Below(input.size() + 1);
        // One time in four the run is up to 64 bytes long, otherwise up to 4.
        const std::size_t count = 1 + Below(Below(4) == 0 ? 64 : 4);
        const std::uint8_t value = Below(2) ? kBytes[Below(sizeof kBytes)] : static_cast<std::uint8_t>(Random());
        input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), count, value);
        break;
    }
    case 3: {  // delete
        if (input.empty())
            break;
        const std::size_t at = Below(input.size());
        // Capped at what is left: with 10 bytes and at = 8, at most 2 are erased.
        const std::size_t count = std::min(input.size() - at, 1 + Below(Below(4) == 0 ? 64 : 4));
        input.erase(input.begin() + static_cast<std::ptrdiff_t>(at),
                    input.begin() + static_cast<std::ptrdiff_t>(at + count));
        break;
    }
    case 4: {  // splice: a piece of another seed in place of the tail or a middle piece
        if (corpus.empty())
            break;
        const std::vector<std::uint8_t>& other = corpus[Below(corpus.size())];
        const std::size_t from = Below(other.size() + 1);
        const std::size_t count = Below(other.size() - from + 1);
        const std::size_t at = Below(input.size() + 1);
        // Half the time the bytes from at onward are dropped first; otherwise they stay and move
        // up behind the inserted piece.
        if (Below(2))
            input.resize(at);
        input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), other.begin() + static_cast<std::ptrdiff_t>(from),
                     other.begin() + static_cast<std::ptrdiff_t>(from + count));
        break;
    }
    case 5:
    case 6: {                                                  // length-field edit
        const std::size_t width = std::size_t(1) << Below(3);  // 1, 2 or 4 bytes
        if (input.size() < width)
            break;
        // The whole field stays inside the input: 10 bytes and width 4 allow offsets 0 to 6.
        const std::size_t at = Below(input.size() - width + 1);
        const std::uint32_t size = static_cast<std::uint32_t>(input.size());
        // Besides boundary values, these are sizes a decoder may compare with: the whole input,
        // one off either way, and the bytes from the field to the end. size is at least 1 here, so
        // size - 1 cannot wrap. The last entry uses up a draw even when it is not picked.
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
        // For example, 5 becomes 0x2C.
        if (Below(4) == 0)
            value = (value << 3) | 0x4;  // the shape of a wire-string head
        // Little-endian, keeping just the low width bytes: 0x100 written into a one-byte field
        // becomes 0.
        for (std::size_t i = 0; i < width; ++i)
            input[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
        break;
    }
    default:  // truncate
        // Below stays under the current size, so at least one byte goes, and a one-byte input
        // becomes empty.
        if (!input.empty())
            input.resize(Below(input.size()));
        break;
    }
}

}  // namespace fuzz
