// Records in the wire layout, their two framings, and listings split over several replies.
#include "simnet/ServiceMessages.h"

#include <gtest/gtest.h>

using simnet::Bytes;
using simnet::PlantRecord;

namespace {

// A record with every field set, so that a field written at the wrong offset shows.
PlantRecord FullRecord()
{
    PlantRecord r;
    // Bit 8 is the only one of the low fifteen bits left clear. The bytes of the numbers below
    // differ from one another, so 0x04030201 must appear as 01 02 03 04 and a swapped or shifted
    // field is seen.
    r.fieldMask = 0x7EFF;
    r.separator = {L'\\', 0, 0};
    r.number = 0x04030201;
    r.word1 = 0x0605;
    r.type = 8;
    r.word2 = 0x0A09;
    r.word3 = 0x0C0B;
    r.quad1 = 0x1817161514131211ull;
    r.quad2 = 0x2827262524232221ull;
    r.quad3 = 0x3837363534333231ull;
    r.word4 = 0x4241;
    r.name = L"\\\\M\\P";
    r.extra = L"0=1";
    r.text = L"\u00E9";
    r.data = {0xDA, 0x7A};
    return r;
}

// Byte for byte what FullRecord encodes to, 89 bytes in all. S counts the fixed part after itself:
// 68 bytes, from offset 4 to 71. The strings and data follow in 7 + 5 + 3 + 2 bytes. The header
// byte of these short strings is the length shifted left by three, so the 5 characters of Name
// give 0x28.
const Bytes kFullRecord = {
    0x44, 0x00, 0x00, 0x00,                          // 0: S = 68
    0xFF, 0x7E, 0x00, 0x00,                          // 4: fieldMask
    0x00, 0x00, 0x00, 0x00,                          // 8: reserved
    0x5C, 0x00, 0x00, 0x00, 0x00, 0x00,              // 12: Separator "\"
    0x01, 0x02, 0x03, 0x04,                          // 18: Number
    0x05, 0x06,                                      // 22: Word1
    0x08, 0x00,                                      // 24: Type
    0x00, 0x00, 0x00, 0x00,                          // 26: reserved
    0x09, 0x0A,                                      // 30: Word2
    0x0B, 0x0C,                                      // 32: Word3
    0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,  // 34: Quad1
    0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28,  // 42: Quad2
    0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38,  // 50: Quad3
    0x00, 0x00, 0x00, 0x00,                          // 58: reserved
    0x41, 0x42,                                      // 62: Word4
    0x02, 0x00, 0x00, 0x00,                          // 64: DataLength 2
    0x00, 0x00, 0x00, 0x00,                          // 68: reserved
    0x28, '\\', '\\', 'M',  '\\', 'P',  0x00,        // Name, 5 one-byte characters
    0x18, '0',  '=',  '1',  0x00,                    // Extra
    0x08, 0xE9, 0x00,                                // Text "é"
    0xDA, 0x7A,                                      // Data
};

Bytes Encode(const PlantRecord& r, std::uint8_t framing)
{
    simnet::WireWriter w;
    simnet::WriteRecord(w, r, framing);
    return w.Take();
}

std::uint32_t U32At(const Bytes& b, std::size_t at)
{
    // Little-endian. The top byte is widened to unsigned before the shift, since a value of 0x80
    // or more shifted by 24 would reach the sign bit of int. The caller must make sure that four
    // bytes are there.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

}  // namespace

TEST(RecordEncoding, VersionOneIsTheRecordAlone) { EXPECT_EQ(kFullRecord, Encode(FullRecord(), 1)); }

TEST(RecordEncoding, VersionTwoPrefixesTheLengthAndCountsPadding)
{
    PlantRecord r = FullRecord();
    Bytes expected = {static_cast<std::uint8_t>(kFullRecord.size()), 0x00, 0x00, 0x00};
    expected.insert(expected.end(), kFullRecord.begin(), kFullRecord.end());
    EXPECT_EQ(expected, Encode(r, 2));

    r.framePadding = 5;
    const Bytes padded = Encode(r, 2);
    ASSERT_EQ(4 + kFullRecord.size() + 5, padded.size());
    // The prefix covers the padding but not itself: 89 + 5 = 94 of the 98 bytes.
    EXPECT_EQ(kFullRecord.size() + 5, U32At(padded, 0));
    EXPECT_EQ(Bytes(padded.begin() + 4, padded.end() - 5), kFullRecord);
    EXPECT_EQ(kFullRecord, Encode(r, 1)) << "version 1 has no room for padding";
}

TEST(RecordEncoding, LongerFixedPartAndMaskSelectWhatFollows)
{
    PlantRecord r = FullRecord();
    // Eight bytes more than the 68 of the full record: the fixed part now ends at offset 80, and
    // 72 to 79 are filled with 0xEE.
    r.fixedSize = 76;
    r.reservedFill = 0xA5;
    r.fieldMask = simnet::kFieldText | simnet::kFieldType;  // no name, extra or data bytes
    const Bytes b = Encode(r, 1);
    ASSERT_EQ(4 + 76 + 3u, b.size());
    EXPECT_EQ(76u, U32At(b, 0));
    EXPECT_EQ(0xA5A5A5A5u, U32At(b, 8));
    EXPECT_EQ(0xA5A5A5A5u, U32At(b, 68));
    EXPECT_EQ(2u, U32At(b, 64)) << "DataLength is written whatever the mask";
    EXPECT_EQ(Bytes(8, 0xEE), Bytes(b.begin() + 72, b.begin() + 80));
    // The first string starts at 4 + 76 = 80, so a reader must skip by S and not by a fixed 72.
    EXPECT_EQ((Bytes{0x08, 0xE9, 0x00}), Bytes(b.begin() + 80, b.end()));

    r.fieldMask = 0;
    EXPECT_EQ(80u, Encode(r, 1).size()) << "a record without mask bits is its fixed part";
}

TEST(RecordList, SmallListIsOneReply)
{
    PlantRecord a;
    a.fieldMask = simnet::kFieldName;
    a.name = L"x";
    // A chunk size of 0 leaves the list in one reply.
    const auto replies = simnet::EncodeRecordLists(17, L"\\\\M", 0, {a}, 1, 0);
    ASSERT_EQ(1u, replies.size());
    Bytes expected = {
        17,                            // record list
        0x18, '\\', '\\', 'M',  0x00,  // echoed path
        0x00, 0x00, 0x00, 0x00,        // status 0
        0x01, 0x00,                    // count 1
    };
    const Bytes record = Encode(a, 1);
    expected.insert(expected.end(), record.begin(), record.end());
    EXPECT_EQ(expected, replies[0]);
}

TEST(RecordList, NegativeStatusCarriesNoCountAndEmptyListHasCountZero)
{
    // A record is passed in but must not appear: a negative status ends the reply right after its
    // four bytes.
    const auto failed =
        simnet::EncodeRecordLists(19, L"", static_cast<std::int32_t>(0x80004005), {PlantRecord()}, 2, 0);
    ASSERT_EQ(1u, failed.size());
    EXPECT_EQ((Bytes{19, 0x00, 0x00, 0x00, 0x00, 0x05, 0x40, 0x00, 0x80}), failed[0]);

    // An empty list still needs one reply with count 0, even with a chunk size set, or the request
    // would go unanswered.
    const auto empty = simnet::EncodeRecordLists(17, L"p", 0, {}, 2, 10);
    ASSERT_EQ(1u, empty.size());
    EXPECT_EQ((Bytes{17, 0x08, 'p', 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}), empty[0]);
}

TEST(RecordList, LargeListingIsSplitAndOnlyTheLastReplyEchoesThePath)
{
    // 2501 records in chunks of 1000 give 1000, 1000 and 501. Numbering them shows a lost,
    // repeated or reordered record across the replies.
    std::vector<PlantRecord> records(2501);
    for (std::size_t i = 0; i < records.size(); ++i) {
        records[i].fieldMask = simnet::kFieldNumber;
        records[i].number = static_cast<std::uint32_t>(i);
    }
    const auto replies = simnet::EncodeRecordLists(17, L"p", 0, records, 2, 1000);
    ASSERT_EQ(3u, replies.size());
    const std::uint16_t counts[] = {1000, 1000, 501};
    std::uint32_t expectedNumber = 0;
    for (std::size_t i = 0; i < replies.size(); ++i) {
        SCOPED_TRACE(i);
        const Bytes& m = replies[i];
        const bool last = i + 1 == replies.size();
        const std::size_t pathSize = last ? 3 : 4;  // "p" or the empty form
        if (last) {
            EXPECT_EQ((Bytes{17, 0x08, 'p', 0x00}), Bytes(m.begin(), m.begin() + 4));
        } else {
            EXPECT_EQ((Bytes{17, 0x00, 0x00, 0x00, 0x00}), Bytes(m.begin(), m.begin() + 5));
        }
        // Type byte, path and status come before the count, which puts it at 8 in the last reply
        // and at 9 in the others.
        const std::size_t countAt = 1 + pathSize + 4;
        EXPECT_EQ(counts[i], m[countAt] | (m[countAt + 1] << 8));
        // Each version-2 record: u32 72, then S = 68, ..., Number at 18 of the record.
        std::size_t at = countAt + 2;
        for (std::uint16_t k = 0; k < counts[i]; ++k, at += 4 + 72) {
            // These records set only the number bit, so nothing follows the 4 + 68 bytes. ASSERT
            // stops the walk at a wrong length, as the next offset builds on it.
            ASSERT_EQ(72u, U32At(m, at));
            ASSERT_EQ(expectedNumber++, U32At(m, at + 4 + 18));
        }
        EXPECT_EQ(m.size(), at);
    }
}

// A resolution starts with type, path and status. On status 0 a flags byte follows, then machine,
// process and service, and last the item path if the flag is 1.
TEST(ServiceMessages, ResolutionWithAndWithoutItemPathAndNotice)
{
    EXPECT_EQ((Bytes{25,   0x08, 'p',  0x00,  // path
                     0x00, 0x00, 0x00, 0x00,  // status
                     0x01,                    // flags: item path follows
                     0x08, 'M',  0x00, 0x08, 'P', 0x00, 0x10, 'S', 'v', 0x00, 0x08, 'i', 0x00}),
              simnet::EncodeResolution(L"p", 0, L"M", L"P", L"Sv", true, L"i"));
    EXPECT_EQ((Bytes{25, 0x08, 'p', 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // flags 0
                     0x08, 'M', 0x00, 0x08, 'P', 0x00, 0x10, 'S', 'v', 0x00}),
              simnet::EncodeResolution(L"p", 0, L"M", L"P", L"Sv", false, L"ignored"));
    // A negative status ends the message there, so neither the names nor the item path are
    // written.
    EXPECT_EQ((Bytes{25, 0x08, 'p', 0x00, 0x02, 0x00, 0x07, 0x80}),
              simnet::EncodeResolution(L"p", static_cast<std::int32_t>(0x80070002), L"M", L"P", L"S", true, L"i"));
    EXPECT_EQ((Bytes{21, 0x08, 'p', 0x00}), simnet::EncodeChangeNotice(21, L"p"));
    EXPECT_EQ((Bytes{0xFE, 0x01, 0x02}), simnet::EncodeVersionChoice(2));
}
