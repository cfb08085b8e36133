/*
 * Pins the borders at which integer conversion and 32-bit arithmetic stop returning a value and
 * throw OutOfRange. NumericCast is tried across widths and signs, the Safe helpers on sums,
 * products and byte counts.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "qv/vks/NumericCast.h"
#include "qv/vks/SafeInteger.h"
#include "qv/vks/exception/Exception.h"

using namespace qv::vks;
using exception::OutOfRange;

TEST(NumericCast, NarrowingChecksTheTargetRange)
{
    EXPECT_EQ(NumericCast<uint32_t>(uint64_t(0xFFFFFFFFu)), 0xFFFFFFFFu);
    EXPECT_THROW(NumericCast<uint32_t>(uint64_t(0x100000000ull)), OutOfRange);
    EXPECT_THROW(NumericCast<uint32_t>(int64_t(-1)), OutOfRange);
    EXPECT_EQ(NumericCast<int32_t>(int64_t(-2147483648LL)), INT32_MIN);
    EXPECT_THROW(NumericCast<int32_t>(int64_t(-2147483649LL)), OutOfRange);
    EXPECT_THROW(NumericCast<int32_t>(int64_t(2147483648LL)), OutOfRange);
    // Both types have 32 bits, so the check has to weigh the sign as well as the width: 0x80000000
    // is one above INT32_MAX.
    EXPECT_THROW(NumericCast<int32_t>(uint32_t(0x80000000u)), OutOfRange);
    EXPECT_EQ(NumericCast<int32_t>(size_t(7)), 7);
    EXPECT_THROW(NumericCast<uint8_t>(300), OutOfRange);
    EXPECT_EQ(NumericCast<int64_t>(uint32_t(0xFFFFFFFFu)), 0xFFFFFFFFll);
    EXPECT_THROW(NumericCast<uint64_t>(int32_t(-5)), OutOfRange);
}

TEST(SafeInteger, AdditionAndMultiplication)
{
    EXPECT_EQ(SafeAdd(0xFFFFFFFEu, 1), 0xFFFFFFFFu);
    EXPECT_THROW(SafeAdd(0xFFFFFFFFu, 1), OutOfRange);
    EXPECT_EQ(SafeMultiply(0x10000u, 0xFFFFu), 0xFFFF0000u);
    EXPECT_THROW(SafeMultiply(0x10000u, 0x10000u), OutOfRange);
    // A byte count has a lower ceiling than SafeMultiply: 0x40000000 * 2 = 0x80000000 would fit in
    // uint32_t and is still refused.
    EXPECT_EQ(SafeByteCount(0x3FFFFFFFu, 2), 0x7FFFFFFEu);
    EXPECT_THROW(SafeByteCount(0x40000000u, 2), OutOfRange);
    EXPECT_EQ((SafeInteger(3) + 4u).Value(), 7u);
    EXPECT_EQ((SafeInteger(3) * 4u).Value(), 12u);
    EXPECT_THROW(SafeInteger(0x80000000u) * 2u, OutOfRange);
    SafeInteger total(0xFFFFFFF0u);
    // 0xFFFFFFF0 + 0x10 is exactly 2^32. The failed addition must leave the old total in place.
    EXPECT_THROW(total += 0x10u, OutOfRange);
    EXPECT_EQ(total.Value(), 0xFFFFFFF0u);
}
