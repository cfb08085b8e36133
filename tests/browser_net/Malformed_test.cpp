// Malformed and truncated replies: no crash, no leak, the records before the fault kept, and a
// cut record that never announces bytes it does not hold.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "BrowseNetwork.h"
#include "simnet/ServiceMessages.h"
#include "simnet/WireWriter.h"

namespace browser_net {
namespace {

const std::wstring kScriptPath = PathOf(L"\\Script");
constexpr HRESULT kDeserializationError = static_cast<HRESULT>(0x8ABC7014u);

std::vector<simnet::PlantRecord> ThreeRecords()
{
    std::vector<simnet::PlantRecord> records;
    for (std::uint32_t i = 1; i <= 3; ++i) {
        simnet::PlantRecord r = Record(kScriptPath + L"\\r" + std::to_wstring(i), 8, i);
        r.fieldMask |= simnet::kFieldExtra | simnet::kFieldText | simnet::kFieldData;
        r.extra = L"0=" + std::to_wstring(i);
        r.text = L"text \u0100";  // UTF-16
        r.data = simnet::Bytes(i * 3, static_cast<std::uint8_t>(i));
        records.push_back(r);
    }
    return records;
}

// Script resolves to itself; a list request is answered with first(path) and then with a
// complete, empty list for the same path, so that every browse ends without waiting for the
// time-out. Each case browses a path of its own, so that an answer of one case that comes late
// never ends the request of the next.
using Builder = std::function<simnet::Bytes(const std::wstring& path)>;

void AnswerListWith(BrowseNetwork& net, std::uint8_t version, Builder first)
{
    net.Script().SetReply(AnswerWith(version, [version, first](const simnet::Bytes& m) {
        const RequestPaths r = ParseRequest(m);
        if (r.type == 16)
            return std::vector<simnet::Bytes>{ResolveToScript(r.path, L"PROCESS")};
        return std::vector<simnet::Bytes>{first(r.path), RecordList(r.path, {}, version)};
    }));
}

// Paths of one length, so that every case's message has the same layout.
std::wstring CasePath(std::size_t n) { return kScriptPath + L"\\" + std::to_wstring(10000 + n); }

// Every prefix of a good three-record list: the whole records before the cut arrive intact,
// at most one cut record follows, and no record claims data it does not have. A cut after the
// count fails the request; one before it leaves the request to the good list that follows.
TEST(Malformed, EveryCutOfARecordListKeepsTheWholeRecordsBeforeIt)
{
    const std::vector<simnet::PlantRecord> records = ThreeRecords();
    std::size_t n = 0;
    for (std::uint8_t version : {1, 2}) {
        BrowseNetwork net;
        const std::size_t size = RecordList(CasePath(0), records, version).size();
        // Where each record ends in the message: after the type, echo, status and count.
        std::vector<std::size_t> ends;
        std::size_t headSize = 0;
        {
            simnet::WireWriter head;
            head.U8(17);
            head.WireString(CasePath(0));
            head.I32(0);
            head.U16(3);
            headSize = head.Size();
            std::size_t at = headSize;
            for (const simnet::PlantRecord& r : records) {
                simnet::WireWriter one;
                simnet::WriteRecord(one, r, version);
                at += one.Size();
                ends.push_back(at);
            }
            ASSERT_EQ(at, size);
        }
        Browser browser;
        for (std::size_t cut = 1; cut < size; ++cut) {
            SCOPED_TRACE("version " + std::to_string(version) + " cut " + std::to_string(cut));
            AnswerListWith(net, version, [&records, version, cut](const std::wstring& path) {
                const simnet::Bytes whole = RecordList(path, records, version);
                return simnet::Bytes(whole.begin(), whole.begin() + cut);
            });
            ASSERT_EQ(browser->Browse(CasePath(++n).c_str()), cut < headSize ? S_OK : kDeserializationError);
            const std::vector<SeenRecord> seen = ReadAll(browser.Get());
            std::size_t wholeBefore = 0;
            while (wholeBefore < ends.size() && ends[wholeBefore] <= cut)
                ++wholeBefore;
            ASSERT_GE(seen.size(), wholeBefore);
            ASSERT_LE(seen.size(), wholeBefore + 1);
            for (std::size_t i = 0; i < wholeBefore; ++i) {
                EXPECT_EQ(seen[i].name, kScriptPath + L"\\r" + std::to_wstring(i + 1));
                EXPECT_EQ(seen[i].text, L"text \u0100");
                EXPECT_EQ(seen[i].data, records[i].data);
            }
            for (const SeenRecord& r : seen)
                EXPECT_EQ(r.dataLength, r.data.size());
        }
    }
}

// Broken strings and fields: inside a record they end that record only, and the list fails;
// outside one they end the message, and the request is ended by the good list that follows (failed
// when the broken message was a chunk of it).
TEST(Malformed, BadStringsAndFieldsNeverCrashOrInventRecords)
{
    struct Case {
        std::string what;
        Builder message;
        std::size_t records;  // records the browse then shows
        HRESULT hr = S_OK;
    };
    const simnet::Bytes badStrings[] = {
        {0x01, 'a', 0},                 // header bit 0 set
        {0x1C, 0, 0, 0},                // bits 2, 3 and 4 set
        {0x1A, 'a', 0, 'b', 0, 0},      // wide, odd length 3
        {0xF4, 0xFF, 'a', 0},           // two-byte header, length beyond the message
        {0x0C, 0xFF, 0xFF, 0x7F, 'a'},  // four-byte header, length beyond the message
    };
    auto fixed = [](simnet::Bytes bytes) { return [bytes](const std::wstring&) { return bytes; }; };
    std::vector<Case> cases;
    for (const simnet::Bytes& bad : badStrings) {
        // As the echoed path: the message ends there.
        simnet::Bytes echo = {17};
        echo.insert(echo.end(), bad.begin(), bad.end());
        cases.push_back({"bad echo", fixed(echo), 0});
        // As a record's name: that record is kept without a name and the list stops (version 1).
        cases.push_back({"bad name",
                         [bad](const std::wstring& path) {
                             simnet::WireWriter list;
                             list.U8(17);
                             list.WireString(path);
                             list.I32(0);
                             list.U16(2);
                             simnet::WireWriter first;
                             simnet::WriteRecord(first, Record(kScriptPath + L"\\ok", 8, 1), 1);
                             list.Raw(first.View());
                             list.U32(68);
                             list.U32(simnet::kFieldName | simnet::kFieldType);
                             list.Fill(64, 0);
                             list.Raw(bad);
                             return list.Take();
                         },
                         2, kDeserializationError});
    }
    cases.push_back({"type only", fixed({17}), 0});
    // Lists that echo the empty path continue the list in flight: cut, they fail it.
    cases.push_back({"status cut", fixed({17, 0, 0, 0, 0, 0, 0}), 0, kDeserializationError});
    cases.push_back({"count cut", fixed({19, 0, 0, 0, 0, 0, 0, 0, 0, 1}), 0, kDeserializationError});
    cases.push_back(
        {"count beyond the records", fixed({17, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}), 0, kDeserializationError});
    cases.push_back({"fixed size beyond the message", fixed({17, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF}),
                     1, kDeserializationError});
    cases.push_back({"resolution cut", fixed({25, 0, 0, 0, 0, 0, 0, 0, 0, 1}), 0});
    cases.push_back({"unknown types", fixed({0, 18, 20, 22, 24, 26, 253, 255}), 0});
    cases.push_back({"choice cut", fixed({254}), 0});
    cases.push_back({"negative status carries no count", fixed({17, 0, 0, 0, 0, 0x05, 0x40, 0x00, 0x80}), 0});

    BrowseNetwork net;
    Browser browser;
    std::size_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnswerListWith(net, 1, c.message);
        ASSERT_EQ(browser->Browse(CasePath(++n).c_str()), c.hr);
        const std::vector<SeenRecord> seen = ReadAll(browser.Get(), true);
        ASSERT_EQ(seen.size(), c.records);
        if (c.records == 2) {
            EXPECT_EQ(seen[0].name, kScriptPath + L"\\ok");
            EXPECT_TRUE(seen[1].name.empty());
            EXPECT_EQ(seen[1].fieldMask, static_cast<std::uint32_t>(BrowseFieldName | BrowseFieldType));
        }
    }
}

// A list that ends before its count of records is complete, or inside a record, fails with the
// deserialization error's code; the records that arrived stay listed, whole ones intact.
TEST(Malformed, ACutShortListFailsAndKeepsWhatArrived)
{
    const struct {
        const char* what;
        std::uint16_t count;
        std::size_t whole;        // records sent whole
        std::size_t cutOff;       // bytes left off the end of the next record's encoding; 0: none sent
        std::uint32_t cutNumber;  // the cut record's Number: stored only once its fixed part is whole
        HRESULT hr;
    } cases[] = {
        {"count 100, 60 present", 100, 60, 0, 0, kDeserializationError},
        {"cut inside a record's fixed part", 3, 1, 50, 0, kDeserializationError},
        {"cut inside a string", 3, 1, 2, 999, kDeserializationError},
        {"the last record cut inside its name", 2, 1, 2, 999, kDeserializationError},
        {"whole", 3, 3, 0, 0, S_OK},
    };
    std::size_t n = 0;
    for (std::uint8_t version : {1, 2}) {
        BrowseNetwork net;
        Browser browser;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", version " + std::to_string(version));
            const std::wstring path = CasePath(++n);
            std::vector<std::wstring> names;
            simnet::WireWriter list;
            list.U8(17);
            list.WireString(path);
            list.I32(0);
            list.U16(c.count);
            for (std::size_t i = 0; i < c.whole; ++i) {
                names.push_back(path + L"\\r" + std::to_wstring(i));
                simnet::WriteRecord(list, Record(names.back(), 8, static_cast<std::uint32_t>(i)), version);
            }
            if (c.cutOff != 0) {
                simnet::WireWriter next;
                simnet::WriteRecord(next, Record(path + L"\\cut", 8, 999), version);
                const simnet::Bytes bytes = next.Take();
                list.Raw(simnet::Bytes(bytes.begin(), bytes.end() - static_cast<std::ptrdiff_t>(c.cutOff)));
            }
            const simnet::Bytes message = list.Take();
            net.Script().SetReply(AnswerWith(version, [message](const simnet::Bytes& m) {
                const RequestPaths r = ParseRequest(m);
                if (r.type == 16)
                    return std::vector<simnet::Bytes>{ResolveToScript(r.path, L"PROCESS")};
                return std::vector<simnet::Bytes>{message};
            }));
            ASSERT_EQ(browser->Browse(path.c_str()), c.hr);
            const std::vector<SeenRecord> seen = ReadAll(browser.Get(), true);
            ASSERT_EQ(seen.size(), c.whole + (c.cutOff != 0 ? 1 : 0));
            for (std::size_t i = 0; i < c.whole; ++i) {
                EXPECT_EQ(seen[i].name, names[i]);
                EXPECT_EQ(seen[i].number, i);
            }
            if (c.cutOff != 0) {
                EXPECT_EQ(seen.back().number, c.cutNumber);
            }
        }
    }
}

// A listing in chunks (every chunk but the last echoes the empty path): a cut in an earlier chunk
// fails the request as a cut last chunk does, and every record that arrived, the later chunks'
// included, stays listed.
TEST(Malformed, ACutInAnEarlierChunkFailsTheListing)
{
    constexpr std::size_t kChunk = 2;
    constexpr std::size_t kHead = 1 + 4 + 4 + 2;  // type, empty echo, status, count
    const struct {
        const char* what;
        std::size_t chunk;  // the chunk cut
        // Bytes of that chunk sent, from its size and the size of its last record.
        std::function<std::size_t(std::size_t size, std::size_t last)> kept;
        std::size_t lost;  // records that do not arrive at all
        bool partial;      // one record arrives cut
        HRESULT hr;
    } cases[] = {
        {"none", 0, [](std::size_t size, std::size_t) { return size; }, 0, false, S_OK},
        {"the first chunk inside its last record", 0, [](std::size_t size, std::size_t) { return size - 3; }, 0, true,
         kDeserializationError},
        {"the second chunk before its last record", 1, [](std::size_t size, std::size_t last) { return size - last; },
         1, false, kDeserializationError},
        {"the first chunk inside its count", 0, [](std::size_t, std::size_t) { return kHead - 1; }, kChunk, false,
         kDeserializationError},
    };
    std::size_t n = 0;
    for (std::uint8_t version : {1, 2}) {
        BrowseNetwork net;
        Browser browser;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", version " + std::to_string(version));
            const std::wstring path = CasePath(++n);
            std::vector<simnet::PlantRecord> records;
            for (std::uint32_t i = 0; i < 3 * kChunk; ++i)
                records.push_back(Record(path + L"\\r" + std::to_wstring(i), 8, i));
            std::vector<simnet::Bytes> chunks = simnet::EncodeRecordLists(17, path, 0, records, version, kChunk);
            ASSERT_EQ(chunks.size(), 3u);
            simnet::WireWriter last;
            simnet::WriteRecord(last, records[c.chunk * kChunk + kChunk - 1], version);
            chunks[c.chunk].resize(c.kept(chunks[c.chunk].size(), last.Size()));
            net.Script().SetReply(AnswerWith(version, [chunks](const simnet::Bytes& m) {
                const RequestPaths r = ParseRequest(m);
                if (r.type == 16)
                    return std::vector<simnet::Bytes>{ResolveToScript(r.path, L"PROCESS")};
                return chunks;
            }));
            ASSERT_EQ(browser->Browse(path.c_str()), c.hr);
            const std::vector<SeenRecord> seen = ReadAll(browser.Get(), true);
            ASSERT_EQ(seen.size(), records.size() - c.lost);
            std::vector<std::wstring> whole;
            for (const SeenRecord& r : seen)
                if (!r.name.empty())
                    whole.push_back(r.name);
            std::vector<std::wstring> expected;
            for (std::size_t i = 0; i < records.size(); ++i) {
                const bool cutChunk = i / kChunk == c.chunk;
                const std::size_t inChunk = i % kChunk;
                if (cutChunk && (c.lost == kChunk || (c.lost == 1 && inChunk == kChunk - 1) ||
                                 (c.partial && inChunk == kChunk - 1)))
                    continue;
                expected.push_back(records[i].name);
            }
            EXPECT_EQ(whole, expected);
        }
    }
}

// A resolution cut anywhere stores nothing: every later browse still reaches the process that
// the last whole resolution named (a cut one naming another process would send it astray).
TEST(Malformed, EveryCutOfAResolutionStoresNothing)
{
    BrowseNetwork net;
    const simnet::Bytes whole =
        simnet::EncodeResolution(kScriptPath, 0, L"elsewhere", L"Other", L"PROCESS", true, L"item");
    Browser browser;
    AnswerListWith(net, 2, [](const std::wstring& path) { return RecordList(path, {}, 2); });
    ASSERT_EQ(browser->Browse(kScriptPath.c_str()), S_OK);  // resolved and cached
    std::size_t n = 0;
    for (std::size_t cut = 1; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        net.Script().SetReply(AnswerWith(2, [whole, cut](const simnet::Bytes& m) {
            const RequestPaths r = ParseRequest(m);
            return std::vector<simnet::Bytes>{simnet::Bytes(whole.begin(), whole.begin() + cut),
                                              RecordList(r.path, {Record(r.path + L"\\x", 8)}, 2)};
        }));
        const std::wstring path = CasePath(++n);
        ASSERT_EQ(browser->Browse(path.c_str()), S_OK);
        EXPECT_EQ(NamesOf(ReadAll(browser.Get())), std::vector<std::wstring>{path + L"\\x"});
    }
}

}  // namespace
}  // namespace browser_net
