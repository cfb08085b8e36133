// The reference count of an object the library hands out without a reference (the receiver adds
// the first one) while a thread of the library's own holds one of its own. The count starts with
// the object's own reference, which the receiver's first AddRef takes over instead of adding one:
// a thread that ends and lets go before the receiver has taken its reference cannot destroy the
// object under the receiver. The library's threads hold with Hold and let go with Release.
#pragma once

#include <atomic>
#include <cstdint>

namespace qvvxtcor {

class HandedOutCount {
public:
    // A reference of the library's own (a thread that works for the object).
    void Hold() noexcept { ++refs_; }
    // The receiver's: the first takes over the object's own reference.
    std::uint32_t AddRef() noexcept
    {
        if (!taken_.exchange(true))
            return refs_.load();
        return ++refs_;
    }
    // The references left; 0 means the object is to be destroyed.
    std::uint32_t Release() noexcept { return --refs_; }

private:
    std::atomic<std::uint32_t> refs_{1};  // the object's own, until the receiver takes it
    std::atomic<bool> taken_{false};      // the receiver's first AddRef came
};

}  // namespace qvvxtcor
