// Any message a service sends to the browser, under any version: a real BrowserConn takes the
// service's VersionChoice (the input's first byte is the version it names), then, with a list of
// "\\host\proc" in flight, the rest of the input as one message, through the socket-owner
// callback the client socket calls. No socket is needed for that: the connection never sends, it
// is only told what is in flight. Its owner is a small list of our own.
//
// Oracles: a choice of a framing other than 1 or 2 is not taken; records are appended only for
// record lists, never more than the list announces, and change notices only for 21 and 23;
// whatever the message was, a well-formed list sent next for a list then in flight, in the
// framing the connection then uses, gives exactly the records the simulated network encoded; the
// connection gives back its owner reference. Appended records are freed after each input (the
// allocator balance checks it).
#include "tools/fuzz/FuzzTarget.h"

#include <algorithm>
#include <cstring>

#include "browser/BrowserConn.h"
#include "browser/IBrowserConnOwner.h"
#include "browser/ServiceMessageType.h"
#include "qv/veltoXT/compat/BufferView.h"
#include "qv/veltoXT/compat/wire/WireReader.h"
#include "qv/veltoXT/compat/wire/WireString.h"
#include "qv/vks/exception/Exception.h"
#include "qv/vks/RefPtr.h"
#include "qv/vks/Status.h"
#include "simnet/Plant.h"
#include "simnet/ServiceMessages.h"

namespace {

// Runs on the fuzzing thread only: OnReceive calls it synchronously.
class ListOwner final : public skbrow::IBrowserConnOwner {
public:
    void AddConnRef() noexcept override { ++refs; }
    void ReleaseConnRef() noexcept override { --refs; }
    void AppendRecords(std::vector<skbrow::OwnedBrowseRecord>& recs) override
    {
        records.reserve(records.size() + recs.size());  // all or none
        for (skbrow::OwnedBrowseRecord& rec : recs)
            records.push_back(std::move(rec));
        recs.clear();
    }
    void ReserveRecords(std::uint32_t count) noexcept override { reserved = count; }
    void OnServiceChanged() override { ++changes; }

    int refs = 0;
    int changes = 0;
    std::uint32_t reserved = 0;
    std::vector<skbrow::OwnedBrowseRecord> records;
};

std::vector<simnet::PlantRecord> PlantRecords()
{
    std::vector<simnet::PlantRecord> records(3);
    records[0].fieldMask = 0xFFFF;
    records[0].name = L"\\\\host\\proc\\item";
    records[0].separator = {L'\\', L'.', 0};
    records[0].number = 7;
    records[0].text = L"text \u20AC";
    records[0].extra = L"0=3,y=2000";
    records[0].data = {1, 2, 3, 4};
    records[1].fieldMask = 0x0001 | 0x1000;
    records[1].name = L"\\\\host\\proc\\other";
    records[1].text = L"t";
    records[1].fixedSize = 80;
    records[1].framePadding = 3;
    records[1].reservedFill = 0xAA;
    records[2].fieldMask = 0x0001 | 0x4000;
    records[2].name = L"\\\\host\\proc\\block";
    records[2].data = fuzz::Bytes(40, 0x5A);
    return records;
}

const std::vector<simnet::PlantRecord>& Plant()
{
    static const std::vector<simnet::PlantRecord> records = PlantRecords();
    return records;
}

fuzz::Bytes WithVersion(std::uint8_t version, const fuzz::Bytes& message)
{
    fuzz::Bytes input(1 + message.size(), version);
    std::copy(message.begin(), message.end(), input.begin() + 1);
    return input;
}

std::vector<fuzz::Bytes> Seeds()
{
    std::vector<fuzz::Bytes> seeds;
    for (std::uint8_t version = 1; version <= 2; ++version) {
        for (std::uint8_t type : {simnet::kMsgRecordList, simnet::kMsgRecordListAlt}) {
            for (const fuzz::Bytes& m :
                 simnet::EncodeRecordLists(type, L"\\\\host\\proc", 0, Plant(), version, type == 17 ? 0 : 2))
                seeds.push_back(WithVersion(version, m));
        }
        seeds.push_back(WithVersion(
            version, simnet::EncodeRecordLists(17, L"\\\\host\\proc", -2147024894, {}, version, 0).front()));
    }
    seeds.push_back(WithVersion(2, simnet::EncodeResolution(L"\\\\host\\proc\\item", 0, L"host", L"proc",
                                                            L"ZEZIRIVADI_BROWSER", true, L"item")));
    seeds.push_back(
        WithVersion(1, simnet::EncodeResolution(L"\\\\host\\proc", 0, L"host", L"proc", L"PROCESS", false, L"")));
    seeds.push_back(WithVersion(1, simnet::EncodeResolution(L"\\\\host\\x", -2147024894, L"", L"", L"", false, L"")));
    seeds.push_back(WithVersion(2, simnet::EncodeChangeNotice(simnet::kMsgChangeNotice, L"\\\\host\\proc")));
    seeds.push_back(WithVersion(1, simnet::EncodeChangeNotice(simnet::kMsgChangeNoticeAlt, L"\\\\host")));
    seeds.push_back(WithVersion(1, simnet::EncodeVersionChoice(2)));
    return seeds;
}

void Receive(skbrow::BrowserConn& conn, const std::uint8_t* data, std::size_t size)
{
    qv::vks::Status status;
    conn.OnReceive(qv::veltoXT::compat::BufferView(data, static_cast<std::uint32_t>(size)), status);
    fuzz::Expect(status.Succeeded(), "a received message is always taken");
}

bool SameText(const wchar_t* got, const std::wstring& want) { return got != nullptr && want == got; }

bool SameRecord(const BrowseRecord& got, const simnet::PlantRecord& want)
{
    if (got.fieldMask != want.fieldMask || got.Number != want.number || !SameText(got.Name, want.name))
        return false;
    if ((want.fieldMask & BrowseFieldText) && !SameText(got.Text, want.text))
        return false;
    if ((want.fieldMask & BrowseFieldExtra) && !SameText(got.Extra, want.extra))
        return false;
    if (want.fieldMask & BrowseFieldData) {
        if (got.DataLength != want.data.size() || (got.DataLength != 0 && got.Data == nullptr))
            return false;
        if (got.DataLength != 0 && std::memcmp(got.Data, want.data.data(), want.data.size()) != 0)
            return false;
    }
    return true;
}

// What a list after its type byte announces: 0 for a failed list or when the header is cut;
// otherwise its count.
std::size_t AnnouncedCount(const std::uint8_t* data, std::size_t size)
{
    try {
        qv::veltoXT::compat::WireReader reader(data, size);
        qv::veltoXT::compat::ReadTaggedWireString(reader);
        if (reader.ReadI32() < 0)
            return 0;
        return reader.ReadU16();
    } catch (const qv::vks::exception::DeserializationError&) {
        return 0;
    }
}

void Run(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return;
    ListOwner owner;
    {
        qv::vks::RefPtr<skbrow::BrowserConn> conn(new skbrow::BrowserConn(owner, L"PROCESS", 1000));
        const fuzz::Bytes choice = simnet::EncodeVersionChoice(data[0]);
        Receive(*conn, choice.data(), choice.size());
        fuzz::Expect(conn->Version() == (data[0] == 2 ? 2 : 1), "only framing 1 or 2 is taken");

        // The message under test ends at the guard page.
        conn->AwaitReply(skbrow::kMsgListProcessManager, L"\\\\host\\proc");
        Receive(*conn, data + 1, size - 1);
        const std::uint8_t type = size > 1 ? data[1] : 0;
        const bool list = type == skbrow::kMsgRecordList17 || type == skbrow::kMsgRecordList19;
        const bool notice = type == skbrow::kMsgChangeNotice21 || type == skbrow::kMsgChangeNotice23;
        fuzz::Expect(list || owner.records.empty(), "only a record list appends records");
        fuzz::Expect(notice || owner.changes == 0, "only a change notice reports a change");
        if (list)
            fuzz::Expect(owner.records.size() <= AnnouncedCount(data + 2, size - 2),
                         "a list appends no more records than it announces");

        // Whatever came before, a whole list in the connection's framing decodes exactly.
        owner.records.clear();
        const std::uint8_t version = conn->Version();
        const std::vector<fuzz::Bytes> lists =
            simnet::EncodeRecordLists(skbrow::kMsgRecordList17, L"\\\\host\\proc", 0, Plant(), version, 0);
        conn->AwaitReply(skbrow::kMsgListProcessManager, L"\\\\host\\proc");
        Receive(*conn, lists.front().data(), lists.front().size());
        fuzz::Expect(owner.records.size() == Plant().size(), "a whole list gives all its records");
        for (std::size_t i = 0; i < Plant().size(); ++i)
            fuzz::Expect(SameRecord(owner.records[i].Get(), Plant()[i]), "a whole list gives the records encoded");
    }
    fuzz::Expect(owner.refs == 0, "the connection gives back its owner reference");
}

const fuzz::FuzzRegistration registration("browser-message", Seeds, Run);

}  // namespace
