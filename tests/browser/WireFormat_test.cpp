// The wire string and wire record forms, read and written byte for byte.
#include <gtest/gtest.h>

#include <objbase.h>
#include <oleauto.h>

#include <cstring>
#include <string>
#include <vector>

#include "browser/BrowseRecordFields.h"
#include "browser/WireRecord.h"
#include "qv/veltoXT/compat/wire/WireString.h"
#include "qv/vks/exception/Exception.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using qv::vks::exception::DeserializationError;
using qv::veltoXT::compat::ReadTaggedWireString;
using qv::veltoXT::compat::WireReader;
using qv::veltoXT::compat::WriteWireString;

Bytes Write(const std::wstring& s)
{
    Bytes out;
    WriteWireString(out, s.data(), s.size());
    return out;
}

// The consumed count is the reader's position after the string, so it takes in the head, the
// characters and the terminator.
std::wstring Read(const Bytes& b, std::size_t* consumed = nullptr)
{
    WireReader r(b.data(), b.size());
    const auto text = ReadTaggedWireString(r);
    std::wstring s(text.Length(), L'\0');
    // One character more than the text, as room for a terminator; the result is built from the
    // length and not by searching for that terminator.
    std::vector<wchar_t> buf(text.Length() + 1);
    qv::veltoXT::compat::CopyWireText(text, buf.data());
    if (consumed)
        *consumed = r.Position();
    return std::wstring(buf.data(), text.Length());
}

TEST(WireString, WrittenForms)
{
    EXPECT_EQ(Write(L""), (Bytes{0, 0, 0, 0}));
    // A one-byte head keeps its flags in the low three bits and L above them: two characters give
    // 2 << 3 = 0x10.
    EXPECT_EQ(Write(L"\\\\"), (Bytes{0x10, 0x5C, 0x5C, 0x00}));

    // 40 does not fit the five length bits of a one-byte head. The two-byte head holds L above
    // four flag bits: 40 << 4 | 4 = 0x0284, stored low byte first as 84 02.
    const Bytes forty = Write(std::wstring(40, L'\xE9'));  // Latin-1 stays one byte each
    ASSERT_EQ(forty.size(), 2u + 40u + 1u);
    EXPECT_EQ(forty[0], 0x84);  // L = 40, two-byte head
    EXPECT_EQ(forty[1], 0x02);
    EXPECT_EQ(forty[2], 0xE9);
    EXPECT_EQ(forty.back(), 0x00);

    // The literal is split because b is a hexadecimal digit and would otherwise be read as part of
    // the \x escape.
    const Bytes wide = Write(L"a\x20AC"
                             L"b");
    // One character above 0xFF puts the whole string into two-byte units. L counts bytes, so three
    // characters give 6, and the head is 6 << 3 with bit 1 set for wide text: 0x32. The terminator
    // is two bytes as well.
    EXPECT_EQ(wide, (Bytes{0x32, 'a', 0, 0xAC, 0x20, 'b', 0, 0, 0}));

    const Bytes big = Write(std::wstring(5000, L'x'));  // L = 5000: four-byte head
    ASSERT_EQ(big.size(), 4u + 5000u + 1u);
    // The top byte is widened to unsigned before the shift by 24, which would overflow a signed
    // int for values of 0x80 and above.
    const std::uint32_t head = big[0] | (big[1] << 8) | (big[2] << 16) | (static_cast<std::uint32_t>(big[3]) << 24);
    EXPECT_EQ(head & 0x1F, 0x0Cu);
    EXPECT_EQ(head >> 5, 5000u);
}

TEST(WireString, RoundTripsEveryHeadSize)
{
    // The lengths sit at the limits of the heads: one byte holds L up to 31, two bytes up to 4095.
    // Wide text doubles L, so 2047 characters give 4094 and still fit two bytes, while 2048 give
    // 4096 and need four.
    for (std::size_t n : {1u, 31u, 32u, 2047u, 2048u, 4095u, 5000u}) {
        // The first character fits Latin-1 and the second does not, so each length runs through
        // both the narrow and the wide form.
        for (wchar_t c : {L'q', L'\x3A9'}) {
            const std::wstring s(n, c);
            std::size_t consumed = 0;
            const Bytes b = Write(s);
            EXPECT_EQ(Read(b, &consumed), s) << n;
            EXPECT_EQ(consumed, b.size()) << n;
        }
    }
}

TEST(WireString, MalformedInputIsRefusedAndLeavesTheReader)
{
    const Bytes cases[] = {
        {},                            // nothing
        {0x00},                        // a one-byte head of L 0 without its NUL
        {0x18, 'a', 'b'},              // L 3, characters cut
        {0x10, 'a', 'b'},              // terminator missing
        {0x1C, 0x00},                  // bits 2, 3, 4 all set
        {0x01, 0x00, 0x00, 0x00},      // bit 0 set
        {0x1A, 'a', 0, 'b', 0, 0, 0},  // W = 1 with an odd length (3)
        {0x84},                        // two-byte head cut
        {0x0C, 0x01, 0x00},            // four-byte head cut
    };
    for (const Bytes& b : cases) {
        WireReader r(b.data(), b.size());
        EXPECT_THROW(ReadTaggedWireString(r), DeserializationError) << "size " << b.size();
        // A refused string consumes nothing: the reader stands where it stood before the attempt.
        EXPECT_EQ(r.Position(), 0u);
    }
    const Bytes shortEmpty{0x00, 0x00};  // a one-byte head of L 0 and its NUL
    EXPECT_EQ(Read(shortEmpty), L"");
}

// A record on the wire, built field by field.
struct RecordBytes {
    Bytes b;
    void U8(std::uint8_t v) { b.push_back(v); }
    // Low byte first. U32 and U64 are built from this, so the order holds for the wider values
    // too.
    void U16(std::uint16_t v)
    {
        U8(static_cast<std::uint8_t>(v));
        U8(static_cast<std::uint8_t>(v >> 8));
    }
    void U32(std::uint32_t v)
    {
        U16(static_cast<std::uint16_t>(v));
        U16(static_cast<std::uint16_t>(v >> 16));
    }
    void U64(std::uint64_t v)
    {
        U32(static_cast<std::uint32_t>(v));
        U32(static_cast<std::uint32_t>(v >> 32));
    }
    // Writes 72 bytes: the size word itself and the 68 bytes that follow it, which is why a plain
    // record passes 68 as size. Name, Extra, Text and the data block follow in that order, each
    // present when its mask bit is set.
    void Fixed(std::uint32_t size, std::uint32_t mask, std::uint16_t type, std::uint32_t dataLength)
    {
        U32(size);        // S
        U32(mask);        // fieldMask
        U32(0xEEEEEEEE);  // reserved
        U16('\\');
        U16(0);
        U16(0);                      // Separator
        U32(0x11223344);             // Number
        U16(0x5566);                 // Word1
        U16(type);                   // Type
        U32(0xEEEEEEEE);             // reserved
        U16(0x7788);                 // Word2
        U16(0x99AA);                 // Word3
        U64(0x0102030405060708ull);  // Quad1
        U64(0x1112131415161718ull);  // Quad2
        U64(0x2122232425262728ull);  // Quad3
        U32(0xEEEEEEEE);             // reserved
        U16(0xBBCC);                 // Word4
        U32(dataLength);             // DataLength
        U32(0xEEEEEEEE);             // reserved
    }
    void Str(const std::wstring& s) { WriteWireString(b, s.data(), s.size()); }
};

// Starts zeroed, so clearing is valid even if nothing was read, and releases the record's strings
// and data also when an ASSERT leaves the test early.
struct ScopedRecord {
    BrowseRecord r{};
    ~ScopedRecord() { skbrow::ClearBrowseRecord(r); }
};

TEST(WireRecord, EveryFieldIsRead)
{
    RecordBytes w;
    // The mask includes the bits for Name (0x0001), Extra (0x0010), Text (0x1000) and Data
    // (0x4000), so three strings and a block of 3 bytes must follow.
    w.Fixed(68, 0x7EFF, 5, 3);
    w.Str(L"\\\\host\\proc\\item");
    w.Str(L"0=7");
    w.Str(L"t\x3A9xt");
    w.U8(0xDE);
    w.U8(0xAD);
    w.U8(0xBF);
    w.U8(0x99);  // next record's first byte
    WireReader reader(w.b.data(), w.b.size());
    ScopedRecord rec;
    ASSERT_TRUE(skbrow::ReadWireRecord(reader, rec.r));
    EXPECT_EQ(reader.Remaining(), 1u);
    const BrowseRecord& r = rec.r;
    EXPECT_EQ(r.fieldMask, 0x7EFFu);
    EXPECT_EQ(r.Separator[0], L'\\');
    EXPECT_EQ(r.Number, 0x11223344u);
    EXPECT_EQ(r.Word1, 0x5566);
    EXPECT_EQ(r.Type, 5);
    EXPECT_EQ(r.Word2, 0x7788);
    EXPECT_EQ(r.Word3, 0x99AA);
    EXPECT_EQ(r.Quad1, 0x0102030405060708ull);
    EXPECT_EQ(r.Quad2, 0x1112131415161718ull);
    EXPECT_EQ(r.Quad3, 0x2122232425262728ull);
    EXPECT_EQ(r.Word4, 0xBBCC);
    EXPECT_STREQ(r.Name, L"\\\\host\\proc\\item");
    EXPECT_STREQ(r.Extra, L"0=7");
    EXPECT_STREQ(r.Text, L"t\x3A9xt");
    ASSERT_EQ(r.DataLength, 3u);
    EXPECT_EQ(std::memcmp(r.Data, "\xDE\xAD\xBF", 3), 0);
}

TEST(WireRecord, LongerFixedPartIsSkippedAndMaskZeroReadsNoStrings)
{
    RecordBytes w;
    // The size word is 74, so the strings begin at byte 78 instead of 72. The reader must go by
    // this word and not by its own idea of the layout, or Name would be read from the 0xAB bytes.
    w.Fixed(68 + 6, 0x0001, 4, 0);
    for (int i = 0; i < 6; ++i)
        w.U8(0xAB);  // newer fixed fields
    w.Str(L"n");
    w.Fixed(68, 0, 9, 77);  // mask 0: fixed fields only
    WireReader reader(w.b.data(), w.b.size());
    ScopedRecord a, b;
    ASSERT_TRUE(skbrow::ReadWireRecord(reader, a.r));
    EXPECT_STREQ(a.r.Name, L"n");
    ASSERT_TRUE(skbrow::ReadWireRecord(reader, b.r));
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(b.r.fieldMask, 0u);
    EXPECT_EQ(b.r.Type, 9);
    EXPECT_EQ(b.r.Name, nullptr);
    EXPECT_EQ(b.r.DataLength, 77u);  // carried as sent; no block announced by the mask
}

TEST(WireRecord, CutRecordsKeepWhatWasRead)
{
    RecordBytes full;
    // The message is 85 bytes long: 72 fixed, 6 for Name (head, four characters, NUL), 5 for Extra
    // and 2 of the data block.
    full.Fixed(68, 0x4011, 5, 10);
    full.Str(L"name");
    full.Str(L"x=1");
    full.U8(1);
    full.U8(2);  // 2 of the 10 data bytes

    struct Cut {
        std::size_t size;
        std::uint32_t mask;
        bool name;
        bool extra;
        wchar_t sep;
    };
    const std::size_t nameEnd = 72 + 1 + 4 + 1;
    // The first separator occupies bytes 12 and 13, so a cut at 14 holds just that one. The
    // remaining fixed fields are stored together once all 72 bytes are there, which is why the
    // mask is still 0 at 71. From then on the mask stays as sent, even for strings that were cut.
    const Cut cuts[] = {
        {14, 0, false, false, L'\\'},                // inside the separators: first one stored
        {40, 0, false, false, L'\\'},                // inside the fixed part: no fixed field yet
        {71, 0, false, false, L'\\'},                // one byte short of the fixed part
        {nameEnd - 1, 0x4011, false, false, L'\\'},  // inside Name
        {nameEnd + 2, 0x4011, true, false, L'\\'},   // inside Extra
        {full.b.size(), 0x4011, true, true, L'\\'},  // inside Data
    };
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.size);
        WireReader reader(full.b.data(), c.size);
        ScopedRecord rec;
        EXPECT_FALSE(skbrow::ReadWireRecord(reader, rec.r));
        EXPECT_EQ(rec.r.fieldMask, c.mask);
        EXPECT_EQ(rec.r.Separator[0], c.sep);
        // A string is stored whole or not at all. With the mask still announcing Name, a user of
        // such a record has to test the pointer and not the mask bit.
        EXPECT_EQ(rec.r.Name != nullptr, c.name);
        EXPECT_EQ(rec.r.Extra != nullptr, c.extra);
        EXPECT_EQ(rec.r.Data, nullptr);
        EXPECT_EQ(rec.r.DataLength, 0u);  // never announces bytes it does not hold
    }

    // The whole fixed part, but its size word points past the message.
    RecordBytes beyond;
    // All 72 bytes are there, so the fixed fields are stored, but stepping to the end announced by
    // 0xFFFF fails before Name is tried.
    beyond.Fixed(0xFFFF, 0x4001, 5, 10);
    WireReader reader(beyond.b.data(), beyond.b.size());
    ScopedRecord rec;
    EXPECT_FALSE(skbrow::ReadWireRecord(reader, rec.r));
    EXPECT_EQ(rec.r.fieldMask, 0x4001u);
    EXPECT_EQ(rec.r.Name, nullptr);
    EXPECT_EQ(rec.r.DataLength, 0u);
}

TEST(BrowseRecordCopy, CopiesOnlySelectedFields)
{
    BrowseRecord stored{};
    // Announces Name (0x0001) and Type (0x0080).
    stored.fieldMask = 0x0081;
    stored.Name = SysAllocString(L"machine");
    stored.Type = 1;
    stored.Number = 42;  // present but not announced

    BrowseRecord out;
    // The fill marks what the copy writes. It also leaves garbage in the pointers, so the copy
    // must overwrite them without freeing them first.
    std::memset(&out, 0xCD, sizeof out);
    skbrow::CopyBrowseRecord(stored, 0x0001, out);
    EXPECT_EQ(out.fieldMask, 0x0001u);
    EXPECT_STREQ(out.Name, L"machine");
    EXPECT_NE(out.Name, stored.Name);
    // Pointers that are not selected are set to null, unlike plain values such as Number, so that
    // clearing or freeing the result later is valid.
    EXPECT_EQ(out.Extra, nullptr);
    EXPECT_EQ(out.Number, 0xCDCDCDCDu);  // not selected: untouched
    // Must come before the next fill, which would overwrite the pointer and leak the string.
    SysFreeString(out.Name);

    std::memset(&out, 0xCD, sizeof out);
    skbrow::CopyBrowseRecord(stored, 0x5000, out);  // Text and Data the record lacks
    // The resulting mask holds the bits both requested and present: 0x5000 and 0x0081 share none.
    EXPECT_EQ(out.fieldMask, 0u);
    EXPECT_EQ(out.Text, nullptr);
    EXPECT_EQ(out.Data, nullptr);
    EXPECT_EQ(out.DataLength, 0u);
    EXPECT_EQ(out.Name, nullptr);

    skbrow::ClearBrowseRecord(stored);
}

TEST(BrowseRecordCopy, DataBlockIsANewCopy)
{
    BrowseRecord stored{};
    stored.fieldMask = 0x4000;
    stored.DataLength = 4;
    // The block comes from the COM task allocator, the one that readers of a record release it
    // with; the strings are BSTRs instead.
    stored.Data = static_cast<std::uint8_t*>(CoTaskMemAlloc(4));
    std::memcpy(stored.Data, "abcd", 4);
    BrowseRecord out{};
    skbrow::CopyBrowseRecord(stored, BrowseFieldAll, out);
    ASSERT_NE(out.Data, nullptr);
    // Two separate blocks are needed because both records are cleared below and each frees its
    // own.
    EXPECT_NE(out.Data, stored.Data);
    EXPECT_EQ(out.DataLength, 4u);
    EXPECT_EQ(std::memcmp(out.Data, "abcd", 4), 0);
    skbrow::ClearBrowseRecord(out);
    skbrow::ClearBrowseRecord(stored);
}

}  // namespace
