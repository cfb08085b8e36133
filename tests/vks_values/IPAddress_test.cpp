/*
 * Drives IPAddress mostly through tables: text goes in through parse, and family, bytes, scope,
 * classification or the normalised form are compared with the row. Addresses are held as 16 bytes
 * in network order, of which IPv4 uses the first four and leaves the rest zero. A cleared address
 * has the family FamilyNone, which is also the state that a failed parse leaves. Each row puts its
 * text into the trace, so a failure names its input.
 */
#include <gtest/gtest.h>

#include "qv/vks/exception/Exception.h"
#include "qv/vks/osdep/IPAddress.h"

#include <algorithm>
#include <cstring>
#include <vector>

using qv::vks::NarrowString;
using qv::vks::StringBase;
using qv::vks::osdep::IPAddress;

namespace {

// One row of the parse table. Rows that fail expect the cleared state: no family, zero bytes and
// scope 0.
struct ParseCase {
    const char* text;
    bool ok;
    uint8_t family;
    std::vector<uint8_t> bytes;  // the 16 address bytes (only the leading ones given)
    uint32_t scopeId;
};

// Compares all 16 bytes, not just those the row gives, so anything left behind an IPv4 address is
// noticed.
void ExpectAddress(const IPAddress& a, const ParseCase& c)
{
    EXPECT_EQ(a.family(), c.family);
    EXPECT_EQ(a.scopeId(), c.scopeId);
    uint8_t expected[16] = {};
    std::copy(c.bytes.begin(), c.bytes.end(), expected);  // no memcpy: data() of an empty vector may be null
    EXPECT_EQ(std::vector<uint8_t>(a.bytes(), a.bytes() + 16), std::vector<uint8_t>(expected, expected + 16));
}

const uint8_t V4 = IPAddress::FamilyIPv4;
const uint8_t V6 = IPAddress::FamilyIPv6;
const uint8_t NONE = IPAddress::FamilyNone;

}  // namespace

TEST(IPAddress, ParseTable)
{
    const ParseCase cases[] = {
        {"10.0.0.1", true, V4, {0x0A, 0, 0, 1}, 0},
        {"255.255.255.255", true, V4, {0xFF, 0xFF, 0xFF, 0xFF}, 0},
        {"010.000.0.1", true, V4, {10, 0, 0, 1}, 0},  // decimal, not octal
        {"", true, NONE, {}, 0},
        {"10.0.0", false, NONE, {}, 0},
        {"10.0.0.256", false, NONE, {}, 0},
        {"10.0.0.1.5", false, NONE, {}, 0},
        {"10..0.1", false, NONE, {}, 0},
        {"10.0.0.1 ", false, NONE, {}, 0},
        {" 10.0.0.1", false, NONE, {}, 0},
        {"-1.0.0.1", false, NONE, {}, 0},  // no signs: "-1" is not 255
        {"+1.0.0.1", false, NONE, {}, 0},
        {"localhost", false, NONE, {}, 0},
        {"::1", true, V6, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 0},
        {"::", true, V6, {}, 0},
        {"1::", true, V6, {0, 1}, 0},
        {"fe80::1%3", true, V6, {0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 3},
        {"2001:DB8:0:0:8:800:200C:417A",
         true,
         V6,
         {0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 8, 8, 0, 0x20, 0x0C, 0x41, 0x7A},
         0},
        {"::ffff:192.168.1.2", true, V6, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 192, 168, 1, 2}, 0},
        {"1:2:3:4:5:6:1.2.3.4", true, V6, {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 1, 2, 3, 4}, 0},
        {"fe80::1%", false, NONE, {}, 0},  // "%" last
        {"fe80::1%x", false, NONE, {}, 0},
        {"1:2:3:4:5:6:7", false, NONE, {}, 0},  // 14 bytes
        {"1:2:3:4:5:6:7:8:9", false, NONE, {}, 0},
        {"1::2::3", false, NONE, {}, 0},   // two gaps
        {"1:2", false, NONE, {}, 0},       // fewer than 3 tokens
        {"12345::1", false, NONE, {}, 0},  // a long token must be dotted IPv4
        {"0x1::1", false, NONE, {}, 0},
        {"g::1", false, NONE, {}, 0},
        {"::1.2.3", false, NONE, {}, 0},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        IPAddress a;
        // Fills the object first, so a parse that failed to clear family or bytes would show the
        // remains of 10.9.8.7.
        a.parse(NarrowString("10.9.8.7"));  // parse starts from a cleared address
        EXPECT_EQ(a.parse(NarrowString(c.text)), c.ok);
        ExpectAddress(a, c);

        IPAddress wide;
        // The wide string overload has to accept and refuse the same texts and give an equal
        // address.
        EXPECT_EQ(wide.parse(StringBase<>(c.text)), c.ok);
        EXPECT_EQ(wide, a);
    }
}

TEST(IPAddress, ToIPv4AnswersTheStoredBytes)
{
    IPAddress a;
    ASSERT_TRUE(a.parse(NarrowString("10.0.0.1")));
    const uint32_t value = a.toIPv4();
    uint8_t bytes[4];
    std::memcpy(bytes, &value, 4);
    EXPECT_EQ(bytes[0], 0x0A);
    EXPECT_EQ(bytes[1], 0x00);
    EXPECT_EQ(bytes[2], 0x00);
    EXPECT_EQ(bytes[3], 0x01);

    IPAddress v6;
    ASSERT_TRUE(v6.parse(NarrowString("::1")));
    // No conversion is attempted, even for ::1, which normaliseToIPv4 can turn into 127.0.0.1.
    EXPECT_THROW(v6.toIPv4(), qv::vks::exception::InvalidOperation);
    EXPECT_THROW(IPAddress().toIPv4(), qv::vks::exception::InvalidOperation);
}

TEST(IPAddress, ConstructionFromBytesChecksTheLength)
{
    // Only the first four bytes are given and the rest are zero; the array is 16 long because the
    // IPv6 construction reads all of it.
    const uint8_t bytes[16] = {192, 168, 0, 9};
    IPAddress a(bytes, 4, IPAddress::FamilyIPv4);
    EXPECT_EQ(a.family(), IPAddress::FamilyIPv4);
    EXPECT_EQ(a.bytes()[0], 192);
    EXPECT_EQ(IPAddress(bytes, 16, IPAddress::FamilyIPv6).family(), IPAddress::FamilyIPv6);
    // Length and family must agree, 4 with IPv4 and 16 with IPv6; a mismatch is refused, not cut
    // or padded.
    EXPECT_THROW(IPAddress(bytes, 16, IPAddress::FamilyIPv4), qv::vks::exception::InvalidArgument);
    EXPECT_THROW(IPAddress(bytes, 4, IPAddress::FamilyIPv6), qv::vks::exception::InvalidArgument);
    // A cleared address comes from the default constructor; it cannot be asked for by family.
    EXPECT_THROW(IPAddress(bytes, 4, IPAddress::FamilyNone), qv::vks::exception::InvalidArgument);
    EXPECT_THROW(IPAddress(bytes, 4, 3), qv::vks::exception::InvalidArgument);
}

TEST(IPAddress, ClassificationTable)
{
    struct Case {
        const char* text;
        bool any, loopback, broadcast, mapped;
    };
    const Case cases[] = {
        {"0.0.0.0", true, false, false, false},
        {"127.0.0.1", false, true, false, false},
        {"127.9.9.9", false, true, false, false},
        {"255.255.255.255", false, false, true, false},
        {"10.0.0.1", false, false, false, false},
        {"::", true, false, false, false},
        {"::1", false, true, false, false},
        {"ff02::1", false, false, true, false},
        {"ff02::101", false, false, false, false},
        {"::ffff:0.0.0.0", true, false, false, true},
        {"::ffff:127.0.0.5", false, true, false, true},
        {"::ffff:255.255.255.255", false, false, true, true},
        {"::ffff:10.1.2.3", false, false, false, true},
        {"::fffe:10.1.2.3", false, false, false, false},
        {"fe80::1", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        IPAddress a;
        ASSERT_TRUE(a.parse(NarrowString(c.text)));
        EXPECT_EQ(a.isAny(), c.any);
        EXPECT_EQ(a.isLoopback(), c.loopback);
        EXPECT_EQ(a.isBroadcast(), c.broadcast);
        EXPECT_EQ(a.isV4Mapped(), c.mapped);
    }
    // A cleared address is not the same as the any address: it belongs to no class.
    const IPAddress none;
    EXPECT_FALSE(none.isAny() || none.isLoopback() || none.isBroadcast() || none.isV4Mapped());
}

TEST(IPAddress, NormaliseToIPv4)
{
    struct Case {
        const char* text;
        bool ok;
        const char* result;  // the address afterwards
    };
    const Case cases[] = {
        {"10.0.0.1", true, "10.0.0.1"},
        {"::ffff:192.168.1.2", true, "192.168.1.2"},
        {"::ffff:127.0.0.5", true, "127.0.0.5"},
        {"::1", true, "127.0.0.1"},
        {"::", true, "0.0.0.0"},
        {"ff02::1", true, "255.255.255.255"},
        {"fe80::1%3", false, "fe80::1%3"},
        {"2001:db8::1", false, "2001:db8::1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        IPAddress a, expected;
        ASSERT_TRUE(a.parse(NarrowString(c.text)));
        ASSERT_TRUE(expected.parse(NarrowString(c.result)));
        EXPECT_EQ(a.normaliseToIPv4(), c.ok);
        EXPECT_EQ(a, expected);  // scope cleared on success, kept otherwise
    }
    IPAddress none;
    EXPECT_FALSE(none.normaliseToIPv4());
}
