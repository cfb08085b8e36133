// One input placed so that its last byte is the last byte before a no-access page: a decoder
// that reads one byte past the end faults at once instead of reading stale memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz {

class GuardedInput {
public:
    explicit GuardedInput(std::size_t capacity);  // the largest input it will hold
    ~GuardedInput();
    GuardedInput(const GuardedInput&) = delete;
    GuardedInput& operator=(const GuardedInput&) = delete;

    // Copies the input against the guard page; the answer points at its first byte.
    const std::uint8_t* Place(const std::uint8_t* data, std::size_t size);

private:
    std::uint8_t* base_;    // VirtualAlloc'd: readable pages, then the guard page
    std::size_t readable_;  // bytes before the guard page
};

}  // namespace fuzz
