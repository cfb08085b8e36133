#pragma once
// A 32-bit counter changed with interlocked (sequentially consistent) operations.
#include <atomic>
#include <cstdint>

namespace qv {
namespace vks {
namespace osdep {

class AtomicCounter {
public:
    explicit AtomicCounter(uint32_t value = 0) noexcept
        : value_(value)
    {
    }
    AtomicCounter(const AtomicCounter&) = delete;
    AtomicCounter& operator=(const AtomicCounter&) = delete;

    // Store followed by a full fence.
    void set(uint32_t value) noexcept { value_.store(value, std::memory_order_seq_cst); }
    uint32_t load() const noexcept { return value_.load(std::memory_order_seq_cst); }
    // Both answer the new value.
    uint32_t increment() noexcept { return value_.fetch_add(1) + 1; }
    uint32_t decrement() noexcept { return value_.fetch_sub(1) - 1; }
    // Answers the previous value.
    uint32_t exchange(uint32_t value) noexcept { return value_.exchange(value); }
    bool greaterThan(uint32_t value) const noexcept { return load() > value; }

private:
    std::atomic<uint32_t> value_;
};

static_assert(sizeof(AtomicCounter) == 4, "an AtomicCounter is one u32");

}  // namespace osdep
}  // namespace vks
}  // namespace qv
