// Mutations of seed inputs from a fixed seed: bit flips, byte changes, inserts, deletes, splices
// with another seed and edits of what may be a length field (u8, u16 or u32 little-endian set to
// 0, 1, a boundary value or the input's size give or take a little).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz {

class Mutator {
public:
    Mutator(std::uint64_t seed, std::size_t maxSize)
        : state_(seed ? seed : 0x9E3779B97F4A7C15ull),
          maxSize_(maxSize)
    {
    }

    // A new input: one to four mutations of a seed chosen from corpus.
    std::vector<std::uint8_t> Next(const std::vector<std::vector<std::uint8_t>>& corpus);

private:
    std::uint64_t Random();
    std::size_t Below(std::size_t bound) { return bound ? static_cast<std::size_t>(Random() % bound) : 0; }
    void MutateOnce(std::vector<std::uint8_t>& input, const std::vector<std::vector<std::uint8_t>>& corpus);
    std::uint8_t AnyByte();   // one of the bytes decoders treat specially, or any byte
    std::size_t RunLength();  // mostly 1 to 4, sometimes up to 64
    // The mutations MutateOnce chooses from. Each draws its random numbers in a fixed order, so
    // that a seed repeats a run exactly.
    void FlipBit(std::vector<std::uint8_t>& input);
    void SetByte(std::vector<std::uint8_t>& input);
    void Insert(std::vector<std::uint8_t>& input);
    void Delete(std::vector<std::uint8_t>& input);
    void Splice(std::vector<std::uint8_t>& input, const std::vector<std::vector<std::uint8_t>>& corpus);
    void EditLengthField(std::vector<std::uint8_t>& input);
    void Truncate(std::vector<std::uint8_t>& input);

    std::uint64_t state_;
    std::size_t maxSize_;
};

}  // namespace fuzz
