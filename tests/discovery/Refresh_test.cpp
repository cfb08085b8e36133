// The machine list refreshed against SKSOCK.dll and the simulated class-ads service.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cwctype>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ClassAdsNetwork.h"
#include "qv/veltoXT/machineDiscovery/NewMachineList.h"
#include "qv/vks/osdep/GetLocalMachineName.h"

namespace {

using namespace discoverytest;
using qv::veltoXT::machineDiscovery::IMachine;
using qv::veltoXT::machineDiscovery::IMachineList;
using qv::veltoXT::machineDiscovery::MachineVector;
using qv::veltoXT::machineDiscovery::NewMachineList;
using qv::vks::RefPtr;
using qv::vks::Status;
using std::chrono::milliseconds;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kNothingFound = 0x8ABC5003u;
constexpr std::uint32_t kTimeout = 0x8ABC0009u;
constexpr std::uint32_t kDeserialization = 0x8ABC7014u;
constexpr std::uint32_t kAll = 0xFFFFFFFFu;
// Long enough for any lookup here; a test that waits this long has failed.
constexpr std::uint32_t kPatient = 20000;
constexpr milliseconds kLong{20000};

const Bytes kOffer = {0xFD, 0x04, 0x01, 0x02, 0x03, 0x04};

std::uint32_t CodeOf(const Status& status) { return static_cast<std::uint32_t>(status.Code()); }
std::wstring Text(const qv::vks::StringBase<>& s) { return std::wstring(s.c_str(), s.length()); }
std::wstring LocalName() { return Text(qv::vks::osdep::GetLocalMachineName()); }

std::wstring SwapCase(std::wstring s)
{
    for (wchar_t& c : s)
        c = std::iswupper(c) ? static_cast<wchar_t>(std::towlower(c)) : static_cast<wchar_t>(std::towupper(c));
    return s;
}

struct Entry {
    std::wstring name;
    std::uint32_t flags;
    std::wstring detail;  // empty without details
    bool operator==(const Entry& o) const { return name == o.name && flags == o.flags && detail == o.detail; }
};

std::ostream& operator<<(std::ostream& out, const Entry& e)
{
    return out << std::string(e.name.begin(), e.name.end()) << "/" << std::hex << e.flags << std::dec << "/"
               << std::string(e.detail.begin(), e.detail.end());
}

// The entries as the browser reads them: GetMachine for each index from 0 up.
std::vector<Entry> Entries(IMachineList& list)
{
    std::vector<Entry> entries;
    IMachine* m = nullptr;
    const std::uint32_t count = list.GetMachineCount();
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!list.GetMachine(i, &m))
            break;
        Entry e{Text(m->GetName()), m->GetFlags(), L""};
        if (m->HasDetails()) {
            qv::vks::StringBase<> detail;
            m->GetDetails(nullptr, &detail);
            e.detail = Text(detail);
        }
        entries.push_back(e);
    }
    if (m)
        m->Release();
    return entries;
}

// The messages one connection of the service received, oldest first.
std::vector<Bytes> Traffic(simnet::ClassAdsService& ads, std::uint64_t connection)
{
    std::vector<Bytes> messages;
    for (const simnet::ServiceRequest& r : ads.Requests().Snapshot())
        if (r.connection == connection)
            messages.push_back(r.raw);
    return messages;
}

std::vector<std::uint64_t> Connections(simnet::ClassAdsService& ads)
{
    std::vector<std::uint64_t> ids;
    for (const simnet::ServiceRequest& r : ads.Requests().Snapshot())
        if (ids.empty() || ids.back() != r.connection)
            ids.push_back(r.connection);
    return ids;
}

// A refresh on a thread of its own, so that the test can act on the service meanwhile.
class BackgroundRefresh {
public:
    BackgroundRefresh(std::uint32_t timeoutMs, bool keep = false)
        : thread_([this, timeoutMs, keep] { NewMachineList(list_, keep ? 1 : 0, timeoutMs, 0, 1, &status_); })
    {
    }
    ~BackgroundRefresh()
    {
        if (thread_.joinable())
            thread_.join();
    }
    // Waits for the refresh to end.
    RefPtr<IMachineList>& List()
    {
        if (thread_.joinable())
            thread_.join();
        return list_;
    }
    const Status& Outcome() const { return status_; }

private:
    RefPtr<IMachineList> list_;
    Status status_;
    std::thread thread_;
};

}  // namespace

TEST(Refresh, WithoutServiceOrRegisteredMachinesTheListIsNull)
{
    ClassAdsNetwork network({}, false);
    RefPtr<IMachineList> list;
    Status status;
    NewMachineList(list, 1, kPatient, 0, 1, &status);
    EXPECT_EQ(nullptr, list.get());
    // The connection's own failure (the lookup found no such service), not the end of the wait
    // for a reply.
    EXPECT_EQ(0x8ABC0011u, CodeOf(status));
}

TEST(Refresh, AServiceAdvertisingNothing)
{
    ClassAdsNetwork network;
    RefPtr<IMachineList> list;
    Status status;
    NewMachineList(list, 1, kPatient, 0, 1, &status);
    EXPECT_EQ(nullptr, list.get());
    EXPECT_EQ(kNothingFound, CodeOf(status));
    EXPECT_EQ(nullptr, status.Message());

    // A registered name is enough for a list.
    RegisteredNames registered({L"reg1"});
    NewMachineList(list, 1, kPatient, 0, 1, &status);
    ASSERT_NE(nullptr, list.get());
    EXPECT_EQ(0, status.Code());
    EXPECT_EQ((std::vector<Entry>{{LocalName(), 0, L""}, {L"reg1", kAll, L""}}), Entries(*list));
}

// The map's host name is the local machine's, as the legacy library answers it: a plant whose
// local machine advertises itself under that name is listed once.
TEST(Refresh, TheMapsHostNameNamesTheLocalMachine)
{
    ClassAdsNetwork network({Advert(L"PLANT-HOST", 0x1), Advert(L"other", 0x2)});
    network.Publish([](simnet::NetworkMapFile& map) { map.hostMachineName = "PLANT-HOST"; });
    RefPtr<IMachineList> list;
    Status status;
    NewMachineList(list, 1, kPatient, 0, 1, &status);
    ASSERT_NE(nullptr, list.get()) << std::hex << CodeOf(status);
    EXPECT_EQ((std::vector<Entry>{{L"PLANT-HOST", 0x1, L""}, {L"other", 0x2, L""}}), Entries(*list));
}

TEST(Refresh, SourcesMergeIntoOneEntryPerName)
{
    const std::wstring local = LocalName();
    ClassAdsNetwork network({
        Advert(L"LINE2", 0x1, L"Press line", 7),
        Advert(L"alpha", 0x2),
        Advert(SwapCase(local), 0x5, L"Own", 9),
    });
    RegisteredNames registered({L"Line2", L"zeta", L"Beta", SwapCase(local)});

    RefPtr<IMachineList> list;
    Status status;
    NewMachineList(list, 1, kPatient, 0, 1, &status);
    ASSERT_NE(nullptr, list.get()) << std::hex << CodeOf(status);
    EXPECT_EQ(0, status.Code());
    // Details asked for (query flags bit 0): the service sets bit 3 where it sends them.
    EXPECT_EQ((std::vector<Entry>{
                  {local, 0xD, L"Own"},
                  {L"alpha", 0x2, L""},
                  {L"Beta", kAll, L""},
                  {L"Line2", kAll, L"Press line"},
                  {L"zeta", kAll, L""},
              }),
              Entries(*list));

    MachineVector all;
    list->GetMachines(all);
    ASSERT_EQ(5u, all.size());
    EXPECT_EQ(L"Line2", Text(all[3]->GetName()));

    // Without details (bit 0 clear) every entry is built afresh and entry 0 is reset.
    list->Refresh(0, &status);
    EXPECT_EQ(0, status.Code());
    EXPECT_EQ((std::vector<Entry>{
                  {local, 0x5, L""},
                  {L"alpha", 0x2, L""},
                  {L"Beta", kAll, L""},
                  {L"Line2", kAll, L""},
                  {L"zeta", kAll, L""},
              }),
              Entries(*list));

    const std::vector<std::uint64_t> connections = Connections(network.Ads());
    ASSERT_EQ(1u, connections.size());
    EXPECT_EQ((std::vector<Bytes>{kOffer, {0x08}, {0x06}}), Traffic(network.Ads(), connections[0]));
}

// Later refreshes over the kept connection, each against what a first refresh of the same sources
// gives: names kept from the refresh before (some now in another letter case), new names between
// them, names gone, repeats within one reply (the first names the entry, the others merge).
TEST(Refresh, ALaterRefreshOrdersAndMergesAsAFirstOne)
{
    const std::wstring local = LocalName();
    RegisteredNames registered({L"kilo", L"Bravo"});
    struct Round {
        std::vector<simnet::Advertisement> advertised;
        std::vector<Entry> expected;
    };
    const std::vector<Round> rounds = {
        {{Advert(L"delta", 0x1), Advert(L"Alpha", 0x2), Advert(L"KILO", 0x4, L"K", 1), Advert(L"press", 0x1),
          Advert(SwapCase(local), 0x2)},
         {{local, 0x2, L""},
          {L"Alpha", 0x2, L""},
          {L"Bravo", kAll, L""},
          {L"delta", 0x1, L""},
          {L"kilo", kAll, L"K"},
          {L"press", 0x1, L""}}},
        {{Advert(L"PRESS", 0x2), Advert(L"charlie", 0x1), Advert(L"press", 0x4, L"P", 2), Advert(L"Alpha", 0x1),
          Advert(L"alpha", 0x4), Advert(L"echo", 0x1)},
         {{local, 0, L""},
          {L"Alpha", 0x5, L""},
          {L"Bravo", kAll, L""},
          {L"charlie", 0x1, L""},
          {L"echo", 0x1, L""},
          {L"kilo", kAll, L""},
          {L"PRESS", 0xE, L"P"}}},
        // The same names in the reverse order: now the other spelling of each repeat comes first.
        {{Advert(L"echo", 0x1), Advert(L"alpha", 0x4), Advert(L"Alpha", 0x1), Advert(L"press", 0x4, L"P", 2),
          Advert(L"charlie", 0x1), Advert(L"PRESS", 0x2)},
         {{local, 0, L""},
          {L"alpha", 0x5, L""},
          {L"Bravo", kAll, L""},
          {L"charlie", 0x1, L""},
          {L"echo", 0x1, L""},
          {L"kilo", kAll, L""},
          {L"press", 0xE, L"P"}}},
        {{Advert(L"BRAVO", 0x1, L"B", 3), Advert(L"aa", 0x1), Advert(L"zz", 0x2), Advert(L"Charlie", 0x2)},
         {{local, 0, L""},
          {L"aa", 0x1, L""},
          {L"Bravo", kAll, L"B"},
          {L"Charlie", 0x2, L""},
          {L"kilo", kAll, L""},
          {L"zz", 0x2, L""}}},
    };
    ClassAdsNetwork network(rounds[0].advertised);
    RefPtr<IMachineList> list;
    Status status;
    NewMachineList(list, 1, kPatient, 0, 1, &status);
    ASSERT_NE(nullptr, list.get()) << std::hex << CodeOf(status);
    for (std::size_t r = 0; r < rounds.size(); ++r) {
        if (r > 0) {
            network.Ads().SetAdvertised(rounds[r].advertised);
            list->Refresh(1, &status);
        }
        EXPECT_EQ(0, status.Code()) << "round " << r;
        EXPECT_EQ(rounds[r].expected, Entries(*list)) << "round " << r;
    }
}

// Thousands of names in no order over three refreshes, each reply keeping part of the names
// before it (some in another letter case) and bringing new ones and repeats; the order is the
// system comparison's, and the first of a name in a reply names its entry.
TEST(Refresh, LargeChangingRepliesKeepTheOrderAndTheFirstOfEachName)
{
    struct NameLess {
        bool operator()(const std::wstring& a, const std::wstring& b) const
        {
            return qv::vks::StringBase<>(a.c_str()).compare(qv::vks::StringBase<>(b.c_str())) < 0;
        }
    };
    const auto expected = [](const std::vector<simnet::Advertisement>& advertised) {
        std::map<std::wstring, Entry, NameLess> byName;
        for (const wchar_t* r : {L"kilo", L"Bravo"})
            byName.emplace(r, Entry{r, kAll, L""});
        for (const simnet::Advertisement& a : advertised) {
            const auto at = byName.emplace(a.name, Entry{a.name, 0, L""}).first;
            at->second.flags |= a.flags;
        }
        std::vector<Entry> entries{{LocalName(), 0, L""}};
        for (const auto& e : byName)
            entries.push_back(e.second);
        return entries;
    };
    const auto reply = [](std::uint32_t first, std::uint32_t count, std::uint32_t seed) {
        std::vector<simnet::Advertisement> out;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t k = first + (i * 7919u + seed) % count;
            wchar_t name[32];
            std::swprintf(name, 32, L"%cine%uPress%05u", L"LlMmPpSs"[(k + seed) % 8], k % 13, k);
            out.push_back(Advert(name, (k + seed) % 8 & 0x7));
            if (k % 5 == 0)
                out.push_back(Advert(SwapCase(name), 0x10 << (seed % 4)));
        }
        return out;
    };
    const std::vector<std::vector<simnet::Advertisement>> replies = {reply(0, 3000, 0), reply(1500, 3000, 3),
                                                                     reply(1000, 2500, 6)};
    RegisteredNames registered({L"kilo", L"Bravo"});
    ClassAdsNetwork network(replies[0]);
    RefPtr<IMachineList> list;
    Status status;
    NewMachineList(list, 1, kPatient, 0, 1, &status);
    ASSERT_NE(nullptr, list.get()) << std::hex << CodeOf(status);
    for (std::size_t r = 0; r < replies.size(); ++r) {
        if (r > 0) {
            network.Ads().SetAdvertised(replies[r]);
            list->Refresh(1, &status);
        }
        ASSERT_EQ(0, status.Code()) << "reply " << r;
        const std::vector<Entry> want = expected(replies[r]);
        const std::vector<Entry> got = Entries(*list);
        ASSERT_EQ(want.size(), got.size()) << "reply " << r;
        for (std::size_t i = 0; i < want.size(); ++i)
            ASSERT_EQ(want[i], got[i]) << "reply " << r << ", index " << i;
    }
}

TEST(Refresh, WithoutKeepConnectionEachRefreshConnectsAfresh)
{
    ClassAdsNetwork network({Advert(L"m1", 1)});
    RefPtr<IMachineList> list;
    Status status;
    NewMachineList(list, 0, kPatient, 0, 1, &status);
    ASSERT_NE(nullptr, list.get());
    list->Refresh(1, &status);
    EXPECT_EQ(0, status.Code());
    EXPECT_EQ((std::vector<Entry>{{LocalName(), 0, L""}, {L"m1", 1, L""}}), Entries(*list));

    const std::vector<std::uint64_t> connections = Connections(network.Ads());
    ASSERT_EQ(2u, connections.size());
    for (std::uint64_t c : connections)
        EXPECT_EQ((std::vector<Bytes>{kOffer, {0x08}}), Traffic(network.Ads(), c));
}

TEST(Refresh, RepliesBeforeAndAfterTheVersionChoice)
{
    ClassAdsNetwork network;
    network.Service().SetSilent(true);
    // Entry "early" with flags 8 and details that only version 2 and later read.
    const Bytes reply = {
        0x87, 0x26, 0x00, 0x00, 0x00,                    // entryLength 38
        0x28, 'e',  'a',  'r',  'l',  'y',  0x00,        // name
        0x08, 0x00, 0x00, 0x00,                          // flags: details follow
        0x17, 0x00, 0x00, 0x00,                          // detailsLength 23
        0x03, 0x00, 0x00, 0x00, 'O',  'w',  'n',         // detail name
        0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // id
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,
    };

    // Before any VersionChoice the reply is read as version 1: no details.
    RefPtr<IMachineList> list;
    {
        BackgroundRefresh refresh(kPatient, true);
        ASSERT_TRUE(network.Service().WaitForConnections(1, kLong));
        // The offer has reached the silent service before it speaks again.
        ASSERT_TRUE(network.Service().WaitForMessagesReceived(1, kLong));
        ASSERT_EQ(1u, network.Service().SendFramed(reply));
        list = refresh.List();
        ASSERT_NE(nullptr, list.get()) << std::hex << CodeOf(refresh.Outcome());
    }
    EXPECT_EQ((std::vector<Entry>{{LocalName(), 0, L""}, {L"early", 0x8, L""}}), Entries(*list));

    // The kept connection has not had its VersionChoice: the next query waits for it, and
    // then the request goes out and the service's reply is read with details.
    network.Ads().SetAdvertised({Advert(L"late", 0x1, L"Det", 5)});
    network.Service().SetSilent(false);
    Status status;
    std::thread refresh([&] { list->Refresh(1, &status); });
    EXPECT_EQ(1u, network.Service().SendFramed({0xFE, 0x01, 0x02}));
    refresh.join();
    EXPECT_EQ(0, status.Code());
    EXPECT_EQ((std::vector<Entry>{{LocalName(), 0, L""}, {L"late", 0x9, L"Det"}}), Entries(*list));
    EXPECT_EQ((std::vector<Bytes>{{0x08}}), Traffic(network.Ads(), Connections(network.Ads()).at(0)));
}

TEST(Refresh, TheServiceMayAskForTheRequestAgain)
{
    ClassAdsNetwork network({Advert(L"m1", 1)});
    network.Ads().SetAskFirst(true);
    RefPtr<IMachineList> list;
    Status status;
    NewMachineList(list, 1, kPatient, 0, 1, &status);
    ASSERT_NE(nullptr, list.get()) << std::hex << CodeOf(status);
    EXPECT_EQ((std::vector<Entry>{{LocalName(), 0, L""}, {L"m1", 1, L""}}), Entries(*list));
    const std::uint64_t connection = Connections(network.Ads()).at(0);
    EXPECT_EQ((std::vector<Bytes>{kOffer, {0x08}, {0x08}}), Traffic(network.Ads(), connection));

    // Asked between queries, the connection sends the request of its last query; the reply
    // finds no query waiting, and the next refresh is answered as usual.
    const std::size_t before = network.Ads().Requests().Count();
    ASSERT_EQ(1u, network.Ads().AskForRequest());
    ASSERT_TRUE(network.Ads().Requests().WaitForCount(before + 1, kLong));
    list->Refresh(1, &status);
    EXPECT_EQ(0, status.Code());
    EXPECT_EQ((std::vector<Entry>{{LocalName(), 0, L""}, {L"m1", 1, L""}}), Entries(*list));
    // The late reply to the asked request may have answered the refresh before its own request
    // was logged.
    ASSERT_TRUE(network.Ads().Requests().WaitForCount(before + 2, kLong));
    EXPECT_EQ((std::vector<Bytes>{kOffer, {0x08}, {0x08}, {0x08}, {0x08}}), Traffic(network.Ads(), connection));
}

TEST(Refresh, AReplyThatNeverComes)
{
    ClassAdsNetwork network({Advert(L"m1", 1)});
    network.Service().SetSilent(true);
    RefPtr<IMachineList> list;
    Status status;
    NewMachineList(list, 1, 300, 0, 1, &status);
    EXPECT_EQ(nullptr, list.get());
    EXPECT_EQ(kTimeout, CodeOf(status));

    // The time-out is reported only when nothing at all was found.
    RegisteredNames registered({L"reg1"});
    NewMachineList(list, 1, 300, 0, 1, &status);
    ASSERT_NE(nullptr, list.get());
    EXPECT_EQ(0, status.Code());
    EXPECT_EQ((std::vector<Entry>{{LocalName(), 0, L""}, {L"reg1", kAll, L""}}), Entries(*list));
}

TEST(Refresh, ATimeOutOfZeroWaitsWithoutLimit)
{
    ClassAdsNetwork network({Advert(L"m1", 1)});
    network.Service().SetDelay(milliseconds(300));
    RefPtr<IMachineList> list;
    Status status;
    NewMachineList(list, 1, 0, 0, 1, &status);
    ASSERT_NE(nullptr, list.get()) << std::hex << CodeOf(status);
    EXPECT_EQ((std::vector<Entry>{{LocalName(), 0, L""}, {L"m1", 1, L""}}), Entries(*list));
}

TEST(Refresh, AConnectionLostWhileWaiting)
{
    ClassAdsNetwork network({Advert(L"m1", 1)});
    network.Service().SetSilent(true);
    {
        BackgroundRefresh refresh(kPatient);
        ASSERT_TRUE(network.Service().WaitForConnections(1, kLong));
        network.Service().DropConnections();
        EXPECT_EQ(nullptr, refresh.List().get());
        EXPECT_TRUE(refresh.Outcome().Failed());
        EXPECT_NE(kTimeout, CodeOf(refresh.Outcome()));
        std::printf("connection lost: 0x%08X\n", CodeOf(refresh.Outcome()));
    }

    // A kept connection that was lost connects again by itself and repeats the version exchange
    // before the next request. The delay keeps the first refresh waiting until the loss.
    RegisteredNames registered({L"reg1"});
    network.Service().SetSilent(false);
    network.Service().SetDelay(milliseconds(1500));
    RefPtr<IMachineList> list;
    {
        BackgroundRefresh refresh(kPatient, true);
        ASSERT_TRUE(network.Service().WaitForConnections(1, kLong));
        network.Service().DropConnections();
        list = refresh.List();
        ASSERT_NE(nullptr, list.get());
        EXPECT_EQ(0, refresh.Outcome().Code());
        EXPECT_EQ((std::vector<Entry>{{LocalName(), 0, L""}, {L"reg1", kAll, L""}}), Entries(*list));
    }
    network.Service().SetDelay(milliseconds(0));
    Status status;
    list->Refresh(1, &status);
    EXPECT_EQ(0, status.Code());
    EXPECT_EQ((std::vector<Entry>{{LocalName(), 0, L""}, {L"m1", 1, L""}, {L"reg1", kAll, L""}}), Entries(*list));
    const std::vector<std::uint64_t> connections = Connections(network.Ads());
    ASSERT_FALSE(connections.empty());
    EXPECT_EQ((std::vector<Bytes>{kOffer, {0x08}}), Traffic(network.Ads(), connections.back()));
}

TEST(Refresh, MalformedRepliesDropTheirMachines)
{
    const Bytes truncated = {
        0x87, 0x0B, 0x00, 0x00, 0x00, 0x28, 'a', 'l', 'p', 'h', 'a',  0x00, 0x04, 0x00, 0x00, 0x00,  // "alpha"
        0x0B, 0x00, 0x00, 0x00, 0x28, 'g',  'a', 'm', 'm', 'a', 0x00, 0x02, 0x00,                    // cut in flags
    };
    const struct {
        const char* what;
        Bytes message;
        bool registered;
        std::uint32_t code;
    } cases[] = {
        {"truncated entry", truncated, false, kDeserialization},
        {"counted reply without its count", {0x86, 0x01}, false, kDeserialization},
        {"truncated entry beside a registered machine", truncated, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A network of its own, so that the service has no connection left from an earlier case.
        ClassAdsNetwork network;
        network.Service().SetSilent(true);
        std::unique_ptr<RegisteredNames> registered;
        if (c.registered)
            registered.reset(new RegisteredNames({L"reg1"}));
        BackgroundRefresh refresh(kPatient);
        ASSERT_TRUE(network.Service().WaitForConnections(1, kLong));
        // A message too short to be a VersionChoice is dropped without harm.
        network.Service().SendFramed({0xFE, 0x01});
        network.Service().SendFramed(c.message);
        RefPtr<IMachineList>& list = refresh.List();
        EXPECT_EQ(c.code, CodeOf(refresh.Outcome()));
        if (c.registered) {
            ASSERT_NE(nullptr, list.get());
            EXPECT_EQ((std::vector<Entry>{{LocalName(), 0, L""}, {L"reg1", kAll, L""}}), Entries(*list));
        } else {
            EXPECT_EQ(nullptr, list.get());
        }
    }
}

TEST(Refresh, TenThousandAdvertisedMachines)
{
    constexpr int kCount = 10000;
    std::vector<simnet::Advertisement> advertised;
    for (int i = kCount - 1; i >= 0; --i) {
        wchar_t name[16];
        std::swprintf(name, 16, L"m%05d", i);
        // Bit 3 is the service's: it clears it for machines without details.
        advertised.push_back(Advert(name, static_cast<std::uint32_t>(i)));
    }
    ClassAdsNetwork network(advertised);

    const auto start = std::chrono::steady_clock::now();
    RefPtr<IMachineList> list;
    Status status;
    NewMachineList(list, 1, kPatient, 0, 1, &status);
    const auto refreshed = std::chrono::steady_clock::now();
    ASSERT_NE(nullptr, list.get()) << std::hex << CodeOf(status);
    ASSERT_EQ(static_cast<std::uint32_t>(kCount + 1), list->GetMachineCount());

    IMachine* m = nullptr;
    int wrong = 0;
    for (int i = 1; i <= kCount; ++i) {
        ASSERT_TRUE(list->GetMachine(static_cast<std::uint32_t>(i), &m));
        wchar_t expected[16];
        std::swprintf(expected, 16, L"m%05d", i - 1);
        if (Text(m->GetName()) != expected || m->GetFlags() != (static_cast<std::uint32_t>(i - 1) & ~0x8u))
            ++wrong;
    }
    m->Release();
    const auto walked = std::chrono::steady_clock::now();
    EXPECT_EQ(0, wrong);

    // Again over the kept connection: no lookup, only the exchange, the parse and the merge.
    list->Refresh(1, &status);
    const auto again = std::chrono::steady_clock::now();
    EXPECT_EQ(0, status.Code());
    EXPECT_EQ(static_cast<std::uint32_t>(kCount + 1), list->GetMachineCount());

    using ms = std::chrono::duration<double, std::milli>;
    std::printf("10000 advertised machines: first refresh %.1f ms, walk over the indexes %.1f ms, "
                "refresh over the kept connection %.1f ms\n",
                ms(refreshed - start).count(), ms(walked - refreshed).count(), ms(again - walked).count());
}
