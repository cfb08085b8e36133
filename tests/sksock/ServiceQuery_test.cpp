// SKSOCK.dll's service queries through tqa_NewVeltoServiceQuery, against the simulated network.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <vector>

#include "qv/veltoXT/compat/LegacySocketLibrary.h"
#include "qv/vks/RefPtr.h"
#include "simnet/Acceptor.h"
#include "tests/sksock/TestNetwork.h"
#include "tests/sksock/TestReceiver.h"
#include "tests/support/ModuleThreads.h"

namespace sksocktest {
namespace {

using qv::veltoXT::compat::IVeltoServiceQuery;
using qv::vks::RefPtr;
using qv::vks::Status;
using qv::vks::StringBase;

// Queries simulated machines for their services and follows the results by polling, since a
// listing arrives some time after its query is made. PollUntil repeats Poll until a condition on
// the ready flag and status holds; Answers and FailureOf use it to wait for success or for an
// error code. Finds then looks up a single service in the listing. The tests change the map, the
// machines or their directories and watch how a query reacts.
constexpr int32_t kNotFound = static_cast<int32_t>(0x8ABC700Au);
constexpr int32_t kProtocolError = static_cast<int32_t>(0x8ABC7014u);
// An HRESULT that wraps a Win32 error: the low word 0x5B4 is 1460, ERROR_TIMEOUT. The refusal code
// below works the same way, where 0x274D is 10061, WSAECONNREFUSED.
constexpr int32_t kTimeout = static_cast<int32_t>(0x800705B4u);
constexpr int32_t kRefused = static_cast<int32_t>(0x8007274Du);

// A new query starts without a reference, so it goes straight into a RefPtr that holds it.
RefPtr<IVeltoServiceQuery> NewQuery(const wchar_t* machine)
{
    return RefPtr<IVeltoServiceQuery>(tqa_NewVeltoServiceQuery(StringBase<>(machine)));
}

// Polls, as the product's lookup thread does, until done says the poll's answer settles it.
bool PollUntil(IVeltoServiceQuery& q, const std::function<bool(bool, const Status&)>& done, bool& ready, Status& status)
{
    // The steady clock keeps the ten-second limit independent of changes to the system time. When
    // it runs out, ready and status still hold the last poll's answer.
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < limit) {
        ready = q.Poll(status);
        if (done(ready, status))
            return true;
        Sleep(5);
    }
    return false;
}

// Waiting ends at the first ready poll, whatever its status; a ready answer with a nonzero code
// therefore gives false at once instead of being polled again.
bool Answers(IVeltoServiceQuery& q)
{
    bool ready = false;
    Status status;
    return PollUntil(
               q, [](bool r, const Status&) { return r; }, ready, status) &&
           status.Code() == 0;
}

// Answers with no failed poll on the way: a kept connection that went stale is not a failure.
bool AnswersWithoutFailing(IVeltoServiceQuery& q)
{
    bool ready = false;
    Status status;
    return PollUntil(
               q, [](bool r, const Status& s) { return r || s.Failed(); }, ready, status) &&
           ready && status.Code() == 0;
}

// Polls through answers that are merely not ready until a status fails. It returns 0 when no
// failure shows up in time or when the failing poll also claimed to be ready, and 0 matches none
// of the codes the tests expect.
int32_t FailureOf(IVeltoServiceQuery& q)
{
    bool ready = true;
    Status status;
    if (!PollUntil(
            q, [](bool, const Status& s) { return s.Failed(); }, ready, status) ||
        ready)
        return 0;
    return status.Code();
}

bool Finds(IVeltoServiceQuery& q, const wchar_t* process, const wchar_t* service, uint32_t protocol,
           uint16_t* port = nullptr)
{
    uint32_t ip = 0;
    uint16_t p = 0;
    if (!q.Lookup(StringBase<>(process), StringBase<>(service), protocol, ip, p))
        return false;
    // The address is compared byte by byte because ip holds it in network order, with 127 first in
    // memory. A wrong address fails the test but does not change the return value, so callers
    // still learn that the service was found.
    const uint8_t loopback[4] = {127, 0, 0, 1};
    EXPECT_EQ(std::memcmp(&ip, loopback, 4), 0);
    if (port != nullptr)
        *port = p;
    return true;
}

using ServiceQueryTest = NetworkTest;

TEST_F(ServiceQueryTest, ListsAMachinesServicesWithEveryField)
{
    RefPtr<IVeltoServiceQuery> q = NewQuery(L"PLANT01");
    ASSERT_TRUE(q);
    ASSERT_TRUE(Answers(*q));
    Status status;
    // The status starts as a failure so that the check for 0 shows that GetServices itself sets it
    // to success.
    status.SetFailure(0x80004005u);
    qv::vks::Vector<qv::veltoXT::compat::ServiceInfo> services = q->GetServices(status);
    EXPECT_EQ(status.Code(), 0);
    ASSERT_EQ(services.size(), 3u);
    EXPECT_EQ(std::wstring(services[0].process.c_str()), L"Echoer");
    EXPECT_EQ(std::wstring(services[0].service.c_str()), L"ECHO");
    const qv::veltoXT::compat::ServiceInfo& mixer = services[1];
    EXPECT_EQ(std::wstring(mixer.service.c_str()), L"ZEZIRIVADI_BROWSER");
    ASSERT_EQ(mixer.list1.size(), 2u);
    EXPECT_EQ(mixer.list1[1], 2);
    ASSERT_EQ(mixer.list2.size(), 1u);
    EXPECT_EQ(mixer.list2[0], 0xFFFF);
    EXPECT_EQ(std::wstring(mixer.text1.c_str()), L"first");
    EXPECT_EQ(std::wstring(mixer.text2.c_str()), L"Kessel \u2116 3 \u6C34");
    ASSERT_EQ(mixer.data.size(), 3u);
    EXPECT_EQ(mixer.data.data()[2], 0xFE);
    EXPECT_TRUE(services[0].data.empty());
}

// The first poll of a new query waits a short while for the directory's answer in flight, so
// that a caller finds the query ready instead of polling again after its own interval. Once in
// five fresh queries is enough to show it on a loaded machine; without the wait the first poll
// never finds the answer in, since the fetch has barely started. A silent directory costs one
// bounded wait, and the poll then answers false with success.
TEST_F(ServiceQueryTest, FirstPollWaitsForTheAnswerInFlight)
{
    int readyAtOnce = 0;
    for (int i = 0; i < 5; ++i) {
        RefPtr<IVeltoServiceQuery> q = NewQuery(L"PLANT01");
        ASSERT_TRUE(q);
        Status status;
        // Preset to a failure, so a code of 0 has to come from Poll.
        status.SetFailure(0x80004005u);
        if (q->Poll(status)) {
            EXPECT_EQ(status.Code(), 0);
            ++readyAtOnce;
        }
    }
    EXPECT_GE(readyAtOnce, 1);

    node_.Machine("PLANT01").Directory().SetSilent(true);
    RefPtr<IVeltoServiceQuery> silent = NewQuery(L"PLANT01");
    ASSERT_TRUE(silent);
    Status status;
    status.SetFailure(0x80004005u);
    EXPECT_FALSE(silent->Poll(status));
    EXPECT_EQ(status.Code(), 0);
    // A second poll on the silent directory still answers false.
    EXPECT_FALSE(silent->Poll(status));
    node_.Machine("PLANT01").Directory().SetSilent(false);
}

// A registered event is set when the directory's late answer arrives (after the first poll gave
// up waiting) and when a fetch fails, and at once for a registration made after the news.
TEST_F(ServiceQueryTest, RegisteredEventsLearnOfAnswersAndFailures)
{
    using std::chrono::milliseconds;
    node_.Machine("PLANT01").Directory().SetDelay(milliseconds(200));
    struct Case {
        const wchar_t* machine;
        bool answers;
    } cases[] = {{L"PLANT01", true}, {L"NOWHERE", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.machine)));
        RefPtr<IVeltoServiceQuery> q = NewQuery(c.machine);
        ASSERT_TRUE(q);
        qv::vks::osdep::Event news(false, false);
        Status status;
        q->RegisterEvent(news, status);
        ASSERT_EQ(status.Code(), 0);
        if (c.answers) {
            EXPECT_FALSE(news.IsSet());
            EXPECT_FALSE(q->Poll(status));
            EXPECT_EQ(status.Code(), 0);
        }
        ASSERT_TRUE(news.Wait(10000));
        EXPECT_EQ(q->Poll(status), c.answers);
        EXPECT_EQ(status.Failed(), !c.answers);

        qv::vks::osdep::Event late(false, false);
        q->RegisterEvent(late, status);
        EXPECT_TRUE(late.IsSet());
        q->UnregisterEvent(late, status);
        EXPECT_EQ(status.Code(), 0);
        q->UnregisterEvent(late, status);
        EXPECT_EQ(status.Code(), kNotFound);
        q->UnregisterEvent(news, status);
        EXPECT_EQ(status.Code(), 0);
    }
    node_.Machine("PLANT01").Directory().SetDelay(milliseconds(0));
}

TEST_F(ServiceQueryTest, LooksServicesUpByProtocol)
{
    RefPtr<IVeltoServiceQuery> q = NewQuery(L"PLANT01");
    ASSERT_TRUE(Answers(*q));
    uint16_t port = 0;
    // The names are spelled in another case than in the listing, so Lookup has to ignore case.
    EXPECT_TRUE(Finds(*q, L"echoer", L"Echo", 1, &port));
    EXPECT_EQ(port, Echo().Port());
    // Process, service and protocol have to match together. ECHO is found under protocol 1 but not
    // 2, ALARMS under 2 but not 1 or 3, and ZEZIRIVADI_BROWSER under both 1 and 2. Mixer with ECHO
    // fails although each name exists in the listing by itself.
    struct Case {
        const wchar_t* process;
        const wchar_t* service;
        uint32_t protocol;
        bool found;
    } cases[] = {
        {L"Echoer", L"ECHO", 2, false},
        {L"Mixer", L"ZEZIRIVADI_BROWSER", 1, true},
        {L"Mixer", L"ZEZIRIVADI_BROWSER", 2, true},
        {L"Mixer", L"ALARMS", 1, false},
        {L"Mixer", L"ALARMS", 2, true},
        {L"Mixer", L"ALARMS", 3, false},
        {L"Mixer", L"ECHO", 1, false},
        {L"ProcMan", L"PROCESS", 1, false},  // another machine's service
    };
    for (const Case& c : cases)
        EXPECT_EQ(Finds(*q, c.process, c.service, c.protocol), c.found) << c.service << " " << c.protocol;
}

TEST_F(ServiceQueryTest, NamesThatReachTheLocalMachine)
{
    WriteMap([](simnet::NetworkMapFile& m) { m.userMachineName = "OPERATOR-PC"; });
    char host[261] = {};
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    std::wstring hostName(host, host + std::strlen(host));
    // The names vary in case on purpose. They cover localhost, the local machine's own map name,
    // the user machine name written above and the computer's real host name.
    for (const wchar_t* name : {L"localhost", L"LocalHost", L"plant01", L"operator-pc", hostName.c_str()}) {
        SCOPED_TRACE(std::string(name, name + std::wcslen(name)));
        RefPtr<IVeltoServiceQuery> q = NewQuery(name);
        ASSERT_TRUE(Answers(*q));
        EXPECT_TRUE(Finds(*q, L"Echoer", L"ECHO", 1));
    }
    WSACleanup();
}

TEST_F(ServiceQueryTest, FailsAfterABoundedTimeWhenTheMachineCannotBeAsked)
{
    struct Case {
        const char* name;
        const wchar_t* machine;
        std::function<void(ServiceQueryTest&)> arrange;
        int32_t code;
    } cases[] = {
        {"not in the map", L"PLANT09", nullptr, kNotFound},
        {"no map", L"PLANT01", [](ServiceQueryTest&) { SetEnvironmentVariableW(L"VELTO_NETWORK_MAP", nullptr); },
         kNotFound},
        {"machine stopped", L"PLANT02", [](ServiceQueryTest& t) { t.node_.Machine("PLANT02").Stop(); }, kRefused},
        {"directory silent", L"PLANT01",
         [](ServiceQueryTest& t) {
             t.ShortTimeout();
             t.node_.Machine("PLANT01").Directory().SetSilent(true);
         },
         kTimeout},
        {"directory answers garbage", L"PLANT01",
         [](ServiceQueryTest& t) {
             t.node_.Machine("PLANT01").Directory().SetRawAnswer(
                 simnet::Bytes{0x05, 0, 0, 0, 0x11, 0xFF, 0xFF, 0xFF, 0x7F});
         },
         kProtocolError},
        {"directory answers with another kind", L"PLANT01",
         [](ServiceQueryTest& t) {
             t.node_.Machine("PLANT01").Directory().SetRawAnswer(simnet::Bytes{0x01, 0, 0, 0, 0x02});
         },
         kProtocolError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (simnet::SimMachine* m : node_.Machines()) {
            m->Directory().SetSilent(false);
            m->Directory().SetRawAnswer(std::nullopt);
        }
        node_.Start();
        WriteMap();
        UseMap();
        if (c.arrange)
            c.arrange(*this);
        RefPtr<IVeltoServiceQuery> q = NewQuery(c.machine);
        ASSERT_TRUE(q);
        EXPECT_EQ(FailureOf(*q), c.code);
        uint32_t ip = 0;
        uint16_t port = 0;
        EXPECT_FALSE(
            q->Lookup(StringBase<>(L"Echoer"), StringBase<>(L"ECHO"), qv::veltoXT::compat::kProtocolLegacy, ip, port));
    }
}

// Concurrent first queries start no thread each: while forty fetches wait on a directory that
// never answers, the library runs on a few threads, and forty queries of a machine that answers
// are not held up by them.
TEST_F(ServiceQueryTest, ConcurrentFirstQueriesShareTheLibrarysThreadsAndASilentDirectoryHoldsUpNoOther)
{
    constexpr int kEach = 40;
    constexpr std::size_t kThreadLimit = 4;
    WriteMap([](simnet::NetworkMapFile& m) { m.timeoutMs = 20000; });
    node_.Machine("PLANT01").Directory().SetSilent(true);
    std::vector<RefPtr<IVeltoServiceQuery>> silent, live;
    for (int i = 0; i < kEach; ++i) {
        silent.push_back(NewQuery(L"PLANT01"));
        live.push_back(NewQuery(L"PLANT02"));
        ASSERT_TRUE(silent.back() && live.back());
    }
    EXPECT_LE(skbrow_test::ThreadsStartedIn(L"SKSOCK.dll"), kThreadLimit);
    for (int i = 0; i < kEach; ++i)
        ASSERT_TRUE(Answers(*live[i])) << i;
    for (int i = 0; i < kEach; ++i) {
        Status status;
        EXPECT_FALSE(silent[i]->Poll(status)) << i;
        EXPECT_FALSE(status.Failed()) << i;
    }
    EXPECT_LE(skbrow_test::ThreadsStartedIn(L"SKSOCK.dll"), kThreadLimit);
}

TEST_F(ServiceQueryTest, FollowsTheMachineAsItChanges)
{
    RefPtr<IVeltoServiceQuery> q = NewQuery(L"PLANT02");
    ASSERT_TRUE(Answers(*q));
    ASSERT_TRUE(Finds(*q, L"ProcMan", L"PROCESS", 1));

    // A stopped service leaves the listing once it is fetched again.
    node_.Machine("PLANT02").Service("ProcMan", "PROCESS").Stop();
    bool ready = false;
    Status status;
    // The query may go on serving the old listing for a while, so this waits for a ready poll
    // after which the lookup fails, not just for the next ready poll.
    EXPECT_TRUE(PollUntil(
        *q, [&](bool r, const Status&) { return r && !Finds(*q, L"ProcMan", L"PROCESS", 1); }, ready, status));

    // A machine that stops makes the query fail; once it is back, the query answers again.
    node_.Machine("PLANT02").Stop();
    EXPECT_EQ(FailureOf(*q), kRefused);
    node_.Machine("PLANT02").Start();
    WriteMap();
    // The query made at the start of the test recovers by itself; no new one is created.
    ASSERT_TRUE(Answers(*q));
    EXPECT_TRUE(Finds(*q, L"ProcMan", L"PROCESS", 1));
}

// Further queries of a machine go over the connection kept to its directory: one connect for
// all of them.
TEST_F(ServiceQueryTest, QueriesOfAMachineShareOneDirectoryConnection)
{
    simnet::ServiceDirectory& directory = node_.Machine("PLANT01").Directory();
    const std::uint64_t accepted = directory.Accepted(), asked = directory.Requests();
    for (int i = 0; i < 3; ++i) {
        RefPtr<IVeltoServiceQuery> q = NewQuery(L"PLANT01");
        ASSERT_TRUE(AnswersWithoutFailing(*q)) << i;
    }
    EXPECT_EQ(directory.Requests(), asked + 3);
    EXPECT_EQ(directory.Accepted(), accepted + 1);
}

// A kept connection that the directory closed is replaced by a new one without a failed poll;
// a directory that serves one query a connection is asked over a new connection each time.
TEST_F(ServiceQueryTest, AKeptConnectionTheDirectoryClosedIsReplacedUnseen)
{
    simnet::ServiceDirectory& directory = node_.Machine("PLANT01").Directory();
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::uint64_t connects;  // for the two queries after arrange
    } cases[] = {
        {"directory restarted",
         [&] {
             directory.Stop();
             directory.Start();
             WriteMap();
         },
         1},
        {"machine restarted",
         [&] {
             node_.Machine("PLANT01").Stop();
             node_.Machine("PLANT01").Start();
             WriteMap();
         },
         1},
        {"one query a connection",
         [&] {
             // The connection in use when the mode changed may serve once more: one query is
             // answered and closed before the two that count.
             directory.SetOneQueryPerConnection(true);
             RefPtr<IVeltoServiceQuery> q = NewQuery(L"PLANT01");
             ASSERT_TRUE(AnswersWithoutFailing(*q));
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RefPtr<IVeltoServiceQuery> warm = NewQuery(L"PLANT01");
        ASSERT_TRUE(AnswersWithoutFailing(*warm));
        c.arrange();
        const std::uint64_t accepted = directory.Accepted();
        for (int i = 0; i < 2; ++i) {
            RefPtr<IVeltoServiceQuery> q = NewQuery(L"PLANT01");
            ASSERT_TRUE(AnswersWithoutFailing(*q)) << i;
            EXPECT_TRUE(Finds(*q, L"Echoer", L"ECHO", 1));
        }
        EXPECT_EQ(directory.Accepted(), accepted + c.connects);
        directory.SetOneQueryPerConnection(false);
    }
}

// A connect just after a lookup takes the port from the lookup's listing instead of asking the
// directory again. When that port turns out wrong (the service restarted on another one, and
// the old port refuses or is answered by a peer that closes on the hello), the connection asks
// the directory once more and connects, with the events in their usual order.
TEST_F(ServiceQueryTest, AConnectAfterTheLookupAsksTheDirectoryOnlyWhenTheServiceMoved)
{
    WriteMap([](simnet::NetworkMapFile& m) { m.refreshMs = 60000; });
    simnet::ServiceDirectory& directory = node_.Machine("PLANT01").Directory();
    RefPtr<IVeltoServiceQuery> q = NewQuery(L"PLANT01");
    ASSERT_TRUE(Answers(*q));
    const std::vector<std::pair<int32_t, int32_t>> inOrder = {{1, 0}, {2, 0}, {3, 0}, {4, 0}};

    // Connects, checks the events and the peer's port, and closes.
    auto connect = [&] {
        TestReceiver receiver;
        qv::veltoXT::compat::IVeltoClientSocket* socket = nullptr;
        ASSERT_EQ(NewVeltoClientSocket(nullptr, L"PLANT01", L"Echoer", L"ECHO", &receiver, &socket), 0);
        ASSERT_NE(socket, nullptr);
        EXPECT_TRUE(receiver.WaitForEvent(qv::veltoXT::compat::kVeltoEventConnected));
        EXPECT_EQ(receiver.Events(), inOrder);
        qv::vks::SharedBuffer value;
        uint16_t port = 0;
        if (socket->GetProperty(L"PEER_UDP_PORT", value) && value.size() == 2)
            std::memcpy(&port, value.data(), 2);
        EXPECT_EQ(port, Echo().Port());
        socket->Close();
        socket->Release();
        EXPECT_TRUE(receiver.WaitForCount(1));
    };

    const std::uint64_t asked = directory.Requests();
    connect();
    EXPECT_EQ(directory.Requests(), asked);

    for (bool oldPortAnswers : {false, true}) {
        SCOPED_TRACE(oldPortAnswers ? "old port closes on the hello" : "old port refuses");
        const std::uint16_t old = Echo().Port();
        Echo().Stop();
        simnet::Acceptor squatter;  // takes the old port, so the service restarts on another one
        squatter.Start(transport::LoopbackAddress(), old, [](const simnet::Acceptor::Socket&) {});
        ASSERT_EQ(squatter.Port(), old);
        Echo().Start();
        ASSERT_NE(Echo().Port(), old);
        if (!oldPortAnswers)
            squatter.Stop();
        const std::uint64_t before = directory.Requests();
        connect();
        EXPECT_EQ(directory.Requests(), before + 1);
    }
}

}  // namespace
}  // namespace sksocktest
