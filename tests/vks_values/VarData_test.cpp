/*
 * Checks how the type code of a VarData decides what its eight payload bytes mean for toNumber,
 * toInteger, toString and release. Plain values are built from raw bits. Object values point at a
 * hand-made FakeObject, whose function table stands in for a C++ virtual table and whose counters
 * show which slots were called. The tests compare the converted result first and then those
 * counters, so a conversion that gives the right value through a wrong slot still fails.
 */
#include <gtest/gtest.h>

#include "qv/vks/VarData.h"
#include "qv/vks/exception/Exception.h"

#include <cmath>
#include <cstring>
#include <limits>

using qv::vks::StringBase;
using qv::vks::VarData;

namespace {

// An object laid out by hand: its table of eight slots is a plain array of functions taking the
// object first, so the test pins which slot each conversion calls.
struct FakeObject {
    // Must stay the first member: a virtual call through the reinterpreted pointer reads the table
    // address from the start of the object.
    const void* const* table;
    int releases;
    int wrongSlots;
    double number;
    const wchar_t* text;
    uint32_t length;
};

// Counts the call and returns, so a wrong slot shows up as a failed expectation and not as a
// crash.
uint32_t WrongSlot(FakeObject* self)
{
    ++self->wrongSlots;
    return 0;
}
void Release(FakeObject* self) { ++self->releases; }
double Number(FakeObject* self) { return self->number; }
const wchar_t* Text(FakeObject* self) { return self->text; }
uint32_t Length(FakeObject* self) { return self->length; }

// Counting from 0, slot 2 releases, 4 gives the number, 6 the text and 7 the length; slots 0, 1, 3
// and 5 only count a wrong call.
const void* const kTable[8] = {
    reinterpret_cast<const void*>(&WrongSlot), reinterpret_cast<const void*>(&WrongSlot),
    reinterpret_cast<const void*>(&Release),   reinterpret_cast<const void*>(&WrongSlot),
    reinterpret_cast<const void*>(&Number),    reinterpret_cast<const void*>(&WrongSlot),
    reinterpret_cast<const void*>(&Text),      reinterpret_cast<const void*>(&Length),
};

FakeObject MakeObject(double number, const wchar_t* text, uint32_t length)
{
    return FakeObject{kTable, 0, 0, number, text, length};
}

VarData Holding(uint32_t type, FakeObject* object)
{
    VarData v;
    v.type = type;
    v.payload.object = reinterpret_cast<qv::vks::IVarDataObject*>(object);
    return v;
}

VarData WithBits(uint32_t type, uint64_t bits)
{
    VarData v;
    v.type = type;
    // Copies the bits unconverted. On a little-endian machine 0xFF00 puts 0x00 in the first byte
    // and 0xFF in the second.
    std::memcpy(v.payload.bytes, &bits, 8);
    return v;
}

uint64_t DoubleBits(double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    return bits;
}

}  // namespace

TEST(VarData, ToNumberByTypeCode)
{
    struct Case {
        uint32_t type;
        uint64_t payload;
        double expected;
    };
    const Case cases[] = {
        {0, 0xFFFFFFFFFFFFFFFFull, 0.0},
        {1, 0xFFFFFFFFFFFFFFFFull, 0.0},
        {8, 0xFFFFFFFFFFFFFFFFull, 0.0},
        {11, 0xFFFFFFFFFFFFFFFFull, 0.0},
        {13, 0xFFFFFFFFFFFFFFFFull, 0.0},
        {2, 5, 1.0},
        {2, 0xFF00, 0.0},  // only the first byte counts
        {3, DoubleBits(-2.5), -2.5},
        {4, 864000000000000ull, 10.0},  // ten days of 100 ns ticks
        {17, 12345678901ull, 12345678901.0},
        {18, 7, 0.0},
        {0x0FFF, 7, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type);
        // Exact comparison works because the expected values fit a double without rounding;
        // 12345678901 is well below 2^53.
        EXPECT_EQ(WithBits(c.type, c.payload).toNumber(), c.expected);
    }
}

TEST(VarData, ObjectsAnswerThroughTheirSlots)
{
    FakeObject object = MakeObject(-7.75, nullptr, 0);
    VarData v = Holding(0x1020, &object);
    EXPECT_EQ(v.toNumber(), -7.75);
    EXPECT_EQ(v.toInteger(), -7);  // toward zero
    EXPECT_EQ(Holding(0x1020, nullptr).toNumber(), 0.0);
    // 0x0020 differs from 0x1020 by the 0x1000 bit alone, so the same live object is ignored.
    EXPECT_EQ(Holding(0x0020, &object).toNumber(), 0.0);  // no object flag: not called

    // Clearing the pointer is what makes the second release harmless: the count stays at 1.
    v.release();
    EXPECT_EQ(object.releases, 1);
    EXPECT_EQ(v.payload.object, nullptr);
    v.release();  // nothing left to release
    EXPECT_EQ(object.releases, 1);

    // 0x1234 is no usable address, so taking this payload for an object pointer would not go
    // unnoticed.
    VarData plain = WithBits(0x20, 0x1234);
    plain.release();  // not an object: untouched
    EXPECT_EQ(plain.payload.unsignedInteger, 0x1234u);
    EXPECT_EQ(object.wrongSlots, 0);
}

TEST(VarData, ToStringReadsTextAndLengthOfAStringObject)
{
    static const wchar_t kText[] = L"10.1.2.3 and more";
    FakeObject object = MakeObject(0, kText, 8);
    EXPECT_TRUE(Holding(VarData::kStringType, &object).toString().equalsExact(StringBase<>(L"10.1.2.3")));
    EXPECT_TRUE(Holding(VarData::kStringType, nullptr).toString().empty());
    EXPECT_EQ(object.wrongSlots, 0);
    EXPECT_EQ(object.releases, 0);

    EXPECT_THROW(WithBits(3, DoubleBits(1.0)).toString(), qv::vks::exception::TypeErrorException);
    // A live object with text is not enough: 0x0006 and 0x1007 both throw, since the whole type
    // code must match.
    EXPECT_THROW(Holding(0x0006, &object).toString(), qv::vks::exception::TypeErrorException);
    EXPECT_THROW(Holding(0x1007, &object).toString(), qv::vks::exception::TypeErrorException);
    try {
        WithBits(3, 0).toString();
    } catch (const qv::vks::exception::TypeErrorException& e) {
        EXPECT_STREQ(e.what(), "VarData type error");
    }
}

TEST(VarData, ToIntegerTruncatesAndSaturates)
{
    EXPECT_EQ(WithBits(3, DoubleBits(2.9)).toInteger(), 2);
    EXPECT_EQ(WithBits(3, DoubleBits(-2.9)).toInteger(), -2);
    EXPECT_EQ(WithBits(17, 65535).toInteger(), 65535);
    // 2^64 - 1 is held at the largest int64_t, -1e300 at the smallest, and NaN gives 0. A plain
    // cast of such doubles would be undefined in C++.
    EXPECT_EQ(WithBits(17, 0xFFFFFFFFFFFFFFFFull).toInteger(), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(WithBits(3, DoubleBits(-1e300)).toInteger(), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(WithBits(3, DoubleBits(std::nan(""))).toInteger(), 0);
}
