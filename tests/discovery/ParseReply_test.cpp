// Class-ads reply entries: details by version, entry framing, the end marker, and replies that
// are dropped whole when any part of them is malformed.
#include "qv/veltoXT/machineDiscovery/ParseReply.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/ReleaseAssertLog.h"

using qv::veltoXT::machineDiscovery::Machine;
using qv::veltoXT::machineDiscovery::ParseReply;
using qv::veltoXT::machineDiscovery::ReceivedMachines;
using Bytes = std::vector<std::uint8_t>;

namespace {

// "alpha", flags 4, no details.
const Bytes kAlpha = {
    0x0B, 0x00, 0x00, 0x00,                  // entryLength 11
    0x28, 'a',  'l',  'p',  'h', 'a', 0x00,  // name: 1-byte head, L = 5, NUL
    0x04, 0x00, 0x00, 0x00,                  // flags 4
};

// "beta", flags 1 | 8, with details.
const Bytes kBeta = {
    0x25, 0x00, 0x00, 0x00,                          // entryLength 37
    0x20, 'b',  'e',  't',  'a',  0x00,              // name, L = 4
    0x09, 0x00, 0x00, 0x00,                          // flags: bit 3, details follow
    0x1B, 0x00, 0x00, 0x00,                          // detailsLength 27, counting itself
    0x03, 0x00, 0x00, 0x00, 'O',  'p',  's',         // detail name: u32 count + UTF-8
    0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // id: Data1, Data2, Data3 little-endian
    0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10,  // Data4
};

// "gamma", flags 2.
const Bytes kGamma = {
    0x0B, 0x00, 0x00, 0x00, 0x28, 'g', 'a', 'm', 'm', 'a', 0x00, 0x02, 0x00, 0x00, 0x00,
};

// The id as kBeta's bytes must be read: 01 02 03 04 gives 0x04030201 in little-endian order, and
// data4 takes 09 to 10 (hex) one by one.
qv::vks::Guid BetaId()
{
    qv::vks::Guid id;
    id.data1 = 0x04030201u;
    id.data2 = 0x0605;
    id.data3 = 0x0807;
    for (int i = 0; i < 8; ++i)
        id.data4[i] = static_cast<std::uint8_t>(0x09 + i);
    return id;
}

// Joins the parts without adding anything, so a part may end in the middle of a field.
Bytes Message(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Holds both outputs of one parse, since a failure must show in the outcome and in an empty
// machine list alike.
struct Parsed {
    ReceivedMachines machines;
    qv::vks::Status outcome;
};

Parsed Parse(const Bytes& message, std::uint8_t peerVersion)
{
    Parsed p;
    // Entries start after the code byte, and for 0x86 also after a four-byte count: offset 5
    // instead of 1. The size check keeps an empty message from being indexed. The offset is not
    // limited to the message size, which the test of the short counted reply relies on.
    const std::size_t first = (!message.empty() && message[0] == 0x86) ? 5 : 1;
    ParseReply(message.data(), message.size(), first, peerVersion, p.machines, p.outcome);
    return p;
}

std::wstring Name(const Machine& m) { return std::wstring(m.GetName().c_str(), m.GetName().length()); }

std::vector<std::wstring> Names(const ReceivedMachines& machines)
{
    std::vector<std::wstring> names;
    for (const auto& m : machines)
        names.push_back(Name(*m));
    return names;
}

}  // namespace

// The same bytes are parsed for each version. Below 2 the details of "beta" are stepped over, and
// "gamma" is still found because entryLength covers them: 6 name bytes + 4 flag bytes + 27 detail
// bytes = 37.
TEST(ParseReply, DetailsAreReadFromVersionTwoOn)
{
    const struct {
        std::uint8_t version;
        bool details;
    } cases[] = {{0, false}, {1, false}, {2, true}, {3, true}, {4, true}};
    for (std::uint8_t code : {0x86, 0x87}) {
        // Both codes carry the same entries; 0x86 also states their number, 3, in little-endian
        // order.
        const Bytes message = code == 0x86 ? Message({{0x86, 0x03, 0x00, 0x00, 0x00}, kAlpha, kBeta, kGamma})
                                           : Message({{0x87}, kAlpha, kBeta, kGamma});
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "code " << int(code) << " version " << int(c.version));
            const Parsed p = Parse(message, c.version);
            EXPECT_EQ(0, p.outcome.Code());
            ASSERT_EQ((std::vector<std::wstring>{L"alpha", L"beta", L"gamma"}), Names(p.machines));
            EXPECT_EQ(4u, p.machines[0]->GetFlags());
            EXPECT_FALSE(p.machines[0]->HasDetails());
            // Bit 3 stays as advertised whether or not the details were read.
            EXPECT_EQ(9u, p.machines[1]->GetFlags());
            EXPECT_EQ(c.details, p.machines[1]->HasDetails());
            EXPECT_EQ(c.details, p.machines[1]->IsDetailName(L"OPS"));
            EXPECT_EQ(c.details, p.machines[1]->IsDetailId(BetaId()));
            EXPECT_EQ(2u, p.machines[2]->GetFlags());
        }
    }
}

// L counts bytes, not characters: the wide name has L = 4 for two UTF-16 units. A one-byte head
// here holds L from bit 3 up (0x22 >> 3 = 4), the two-byte head from bit 4 up (0x0244 >> 4 = 36).
TEST(ParseReply, NamesInBothWidths)
{
    const Bytes wide = {
        0x0E, 0x00, 0x00, 0x00,                    // entryLength 14
        0x22, 0xA9, 0x03, 'x',  0x00, 0x00, 0x00,  // name: W = 1, L = 4: U+03A9 'x', 2-byte NUL
        0x00, 0x00, 0x00, 0x00,                    // flags 0
        0xEE, 0xEE, 0xEE,                          // unused tail of the entry
    };
    // 2 head bytes + 36 characters + 1 NUL + 4 flag bytes = 43.
    const Bytes twoByteHead = {
        0x2B, 0x00, 0x00, 0x00,  // entryLength 43
        0x44, 0x02,              // 2-byte head: L = 36
        'a',  'b',  'c',  'd',  'e', 'f', 'g', 'h', 'i',  'j',  'k',  'l',  'm',  'n',
        'o',  'p',  'q',  'r',  's', 't', 'u', 'v', 'w',  'x',  'y',  'z',  '0',  '1',
        '2',  '3',  '4',  '5',  '6', '7', '8', '9', 0x00, 0x01, 0x00, 0x00, 0x00,  // flags 1
    };
    // "gamma" comes last to show that parsing resumed at the right byte after both head forms and
    // after the unused tail.
    const Parsed p = Parse(Message({{0x87}, wide, twoByteHead, kGamma}), 2);
    EXPECT_EQ(0, p.outcome.Code());
    EXPECT_EQ((std::vector<std::wstring>{L"\u03A9x", L"abcdefghijklmnopqrstuvwxyz0123456789", L"gamma"}),
              Names(p.machines));
}

TEST(ParseReply, EntryLengthDecidesWhereTheNextEntryStarts)
{
    // Longer than its fields: the filler would not parse as an entry.
    const Bytes padded = {
        0x0E, 0x00, 0x00, 0x00,  // entryLength 14: 3 bytes beyond the flags
        0x28, 'a',  'l',  'p',  'h', 'a', 0x00, 0x04, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF,
    };
    // Details that would pass the end of the entry are skipped, not read.
    const Bytes overlong = {
        0x11, 0x00, 0x00, 0x00,  // entryLength 17
        0x20, 'b',  'e',  't',  'a',  0x00, 0x09,
        0x00, 0x00, 0x00, 0x1B, 0x00, 0x00, 0x00,  // detailsLength 27 > the 7 bytes the entry has left
        0x03, 0x00, 0x00,
    };
    // The name and flags of the padded entry take 7 + 4 = 11 bytes, but the next entry starts
    // after 14. In the overlong one 17 - 10 = 7 bytes remain, fewer than the 27 that its details
    // claim. Passing the end of an entry only costs the details; passing the end of the message,
    // tested further down, costs the whole reply.
    const Parsed p = Parse(Message({{0x87}, padded, overlong, kGamma}), 2);
    EXPECT_EQ(0, p.outcome.Code());
    ASSERT_EQ((std::vector<std::wstring>{L"alpha", L"beta", L"gamma"}), Names(p.machines));
    // The flag bit stays set although no details were taken, so HasDetails and not the flag tells
    // whether they are there.
    EXPECT_EQ(9u, p.machines[1]->GetFlags());
    EXPECT_FALSE(p.machines[1]->HasDetails());
}

TEST(ParseReply, AnEmptyNameEndsTheReply)
{
    // The length is 4 and the name head that follows is zero, so L = 0 and the name is empty.
    const Bytes endMarker = {0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    // Two bytes cannot hold an entryLength, so reading on past the marker would make the reply
    // malformed.
    const Bytes garbage = {0x01, 0x02};
    {
        // A marker in first place hides the valid entry behind it, and the result is a success
        // without machines.
        const Parsed p = Parse(Message({{0x87}, endMarker, kAlpha}), 2);
        EXPECT_EQ(0, p.outcome.Code());
        EXPECT_TRUE(p.machines.empty());
    }
    {
        const Parsed p = Parse(Message({{0x87}, kAlpha, endMarker, garbage}), 2);
        EXPECT_EQ(0, p.outcome.Code());
        EXPECT_EQ((std::vector<std::wstring>{L"alpha"}), Names(p.machines));
    }
    {
        // Running out of bytes exactly at an entry boundary is a normal end too; the marker is not
        // required.
        const Parsed p = Parse({0x87}, 2);
        EXPECT_EQ(0, p.outcome.Code());
        EXPECT_TRUE(p.machines.empty());
    }
}

// Each tail breaks off or spoils one field. Where details are involved, entryLength is 37 and
// detailsLength 27, so the details fit the entry as declared and the parser does read them, unlike
// the overlong entry above.
TEST(ParseReply, AMalformedReplyYieldsNoMachinesAndItsCode)
{
    // Text that is not UTF-8 has a code of its own. C0 80 is a two-byte form of NUL that UTF-8
    // forbids; its byte counts equal those of kBeta, so nothing but the text can fail.
    const std::uint32_t kDeserialization = 0x8ABC7014u;
    const std::uint32_t kInvalidUtf8 = 0x8ABC7030u;
    const struct {
        const char* what;
        Bytes tail;  // after a well-formed entry, which must be dropped as well
        std::uint32_t code;
    } cases[] = {
        {"cut inside entryLength", {0x0B, 0x00}, kDeserialization},
        {"cut inside the name", {0x0B, 0x00, 0x00, 0x00, 0x28, 'g', 'a'}, kDeserialization},
        {"name without its NUL", {0x0B, 0x00, 0x00, 0x00, 0x28, 'g', 'a', 'm', 'm', 'a'}, kDeserialization},
        {"invalid name header", {0x0B, 0x00, 0x00, 0x00, 0x1C, 0x00, 0x00, 0x00, 0x00}, kDeserialization},
        {"cut inside flags",
         {0x0B, 0x00, 0x00, 0x00, 0x28, 'g', 'a', 'm', 'm', 'a', 0x00, 0x02, 0x00},
         kDeserialization},
        {"cut inside detailsLength",
         {0x25, 0x00, 0x00, 0x00, 0x20, 'b', 'e', 't', 'a', 0x00, 0x09, 0x00, 0x00, 0x00, 0x1B, 0x00},
         kDeserialization},
        {"detail name longer than the message",
         {0x25, 0x00, 0x00, 0x00, 0x20, 'b',  'e',  't',  'a',  0x00, 0x09, 0x00, 0x00,
          0x00, 0x1B, 0x00, 0x00, 0x00, 0x30, 0x00, 0x00, 0x00, 'O',  'p',  's'},
         kDeserialization},
        {"cut inside the id",
         {0x25, 0x00, 0x00, 0x00, 0x20, 'b',  'e',  't',  'a', 0x00, 0x09, 0x00, 0x00, 0x00,
          0x1B, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 'O', 'p',  's',  0x01, 0x02, 0x03},
         kDeserialization},
        {"detail name not UTF-8",
         {0x25, 0x00, 0x00, 0x00, 0x20, 'b',  'e',  't',  'a',  0x00, 0x09, 0x00, 0x00, 0x00,
          0x1B, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 'O',  0xC0, 0x80, 0x01, 0x02, 0x03,
          0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10},
         kInvalidUtf8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // "alpha" parses correctly before the tail is reached, so an empty list proves that
        // machines already read are discarded.
        const Parsed p = Parse(Message({{0x87}, kAlpha, c.tail}), 2);
        // The expected codes have the top bit set; the cast compares bit patterns, whatever the
        // sign of Code()'s type.
        EXPECT_EQ(c.code, static_cast<std::uint32_t>(p.outcome.Code()));
        EXPECT_EQ(nullptr, p.outcome.Message());
        EXPECT_TRUE(p.machines.empty());
    }
}

TEST(ParseReply, ACountedReplyShorterThanItsHeaderIsMalformed)
{
    // Parse passes offset 5 for a message of 3 bytes. A start beyond the end is malformed, whereas
    // a lone 0x87, whose start equals its size, is an empty success.
    const Parsed p = Parse({0x86, 0x01, 0x00}, 2);
    EXPECT_EQ(0x8ABC7014u, static_cast<std::uint32_t>(p.outcome.Code()));
    EXPECT_TRUE(p.machines.empty());
}

TEST(ParseReply, AMalformedReplyIsReportedThroughAReleaseAssertion)
{
    skbrow_test::ReleaseAssertLog log;
    const std::string site = "qv\\veltoXT\\machineDiscovery\\MachineConn";
    // The log may already hold such lines, from the test above for example, so only the increase
    // is checked.
    const size_t before = skbrow_test::ReleaseAssertLog::Count("Failed to deserialize");
    // The last entry stops after two of its four flag bytes.
    const Parsed p =
        Parse(Message({{0x87}, kAlpha, {0x0B, 0x00, 0x00, 0x00, 0x28, 'g', 'a', 'm', 'm', 'a', 0x00, 0x02}}), 2);
    EXPECT_TRUE(p.machines.empty());
    EXPECT_EQ(before + 1, skbrow_test::ReleaseAssertLog::Count("Failed to deserialize"));
    // Only a lower bound, because earlier reports can name the same site.
    EXPECT_LE(1u, skbrow_test::ReleaseAssertLog::Count(site));

    // A well-formed reply reports nothing.
    Parse(Message({{0x87}, kAlpha}), 2);
    // Still before + 1: the count covers the failed parse alone.
    EXPECT_EQ(before + 1, skbrow_test::ReleaseAssertLog::Count("Failed to deserialize"));
}
