// Adds and multiplies u32 values, raising OutOfRange instead of returning a wrapped result.
#define QV_SOURCE "qv\\vks\\SafeInteger"
#include "qv/vks/SafeInteger.h"

#include "qv/vks/exception/Exception.h"
#include "qv/vks/exception/Raise.h"

namespace qv {
namespace vks {

uint32_t SafeAdd(uint32_t a, uint32_t b)
{
    // Tested before adding: a = 0xFFFFFFFE leaves room for 1, so b = 2 raises.
    if (b > 0xFFFFFFFFu - a)
        QV_RAISE(exception::OutOfRange());
    return a + b;
}

uint32_t SafeMultiply(uint32_t a, uint32_t b)
{
    const uint64_t product = static_cast<uint64_t>(a) * b;
    if (product > 0xFFFFFFFFu)
        QV_RAISE(exception::OutOfRange());
    return static_cast<uint32_t>(product);
}

uint32_t SafeByteCount(uint32_t count, uint32_t elementSize)
{
    const uint64_t bytes = static_cast<uint64_t>(count) * elementSize;
    // 0x40000000 elements of 2 bytes make 0x80000000 and raise.
    if (bytes >= 0x80000000u)
        QV_RAISE(exception::OutOfRange());
    return static_cast<uint32_t>(bytes);
}

}  // namespace vks
}  // namespace qv
