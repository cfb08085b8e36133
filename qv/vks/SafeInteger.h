// Checked u32 arithmetic for lengths and sizes: overflow raises OutOfRange.
#pragma once

#include <cstdint>

namespace qv {
namespace vks {

// a + b, at most 0xFFFFFFFF.
uint32_t SafeAdd(uint32_t a, uint32_t b);
// a * b, at most 0xFFFFFFFF.
uint32_t SafeMultiply(uint32_t a, uint32_t b);
// count * elementSize as a byte count that stays below 2^31.
uint32_t SafeByteCount(uint32_t count, uint32_t elementSize);

// A u32 whose arithmetic is checked.
class SafeInteger {
public:
    SafeInteger() noexcept
        : value_(0)
    {
    }
    SafeInteger(uint32_t value) noexcept
        : value_(value)
    {
    }
    uint32_t Value() const noexcept { return value_; }

    SafeInteger& operator+=(SafeInteger other)
    {
        value_ = SafeAdd(value_, other.value_);
        return *this;
    }
    SafeInteger& operator*=(SafeInteger other)
    {
        value_ = SafeMultiply(value_, other.value_);
        return *this;
    }
    friend SafeInteger operator+(SafeInteger a, SafeInteger b) { return a += b; }
    friend SafeInteger operator*(SafeInteger a, SafeInteger b) { return a *= b; }

private:
    uint32_t value_;
};

}  // namespace vks
}  // namespace qv
