// XT service queries against the simulated network's XT directory: the event set on news, the
// service list, lookups for both protocols, and failing directories.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "qv/vks/osdep/Event.h"
#include "qv/vks/osdep/ScopedHandle.h"
#include "platform/transport/TcpSocket.h"
#include "tests/support/ModuleThreads.h"
#include "tests/xtcore/XTNetwork.h"

namespace xtcoretest {
namespace {

using XTServiceQueryTest = XTNetworkTest;

qv::vks::RefPtr<qv::veltoXT::IXTServiceQuery> NewQuery(qv::veltoXT::IVeltoXT4& xt, const wchar_t* machine)
{
    qv::vks::Status status;
    qv::vks::RefPtr<qv::veltoXT::IXTServiceQuery> query(xt.CreateServiceQuery(qv::vks::StringBase<>(machine), status));
    EXPECT_EQ(status.Code(), 0);
    return query;
}

// Waits on the registered event until the query answers or fails.
bool PollUntilDone(qv::veltoXT::IXTServiceQuery& query, qv::vks::osdep::Event& event, qv::vks::Status& status)
{
    for (int i = 0; i < 20; ++i) {
        if (query.Poll(status))
            return true;
        if (status.Failed())
            return false;
        event.Wait(5000);
    }
    return false;
}

TEST_F(XTServiceQueryTest, EventSignalsTheListingAndLookupsAnswerPerProtocol)
{
    auto query = NewQuery(*xt_, L"localhost");
    ASSERT_TRUE(query);
    qv::vks::osdep::Event event(false, false);
    qv::vks::Status status;
    query->RegisterEvent(event, status);
    ASSERT_EQ(status.Code(), 0);
    ASSERT_TRUE(event.Wait(5000));
    ASSERT_TRUE(query->Poll(status));
    EXPECT_EQ(status.Code(), 0);

    const struct {
        const char* service;
        std::uint16_t protocol;
        bool found;
    } cases[] = {
        {"ECHO", 1, true},    {"ECHO", 2, true},   {"LEGACYONLY", 1, true}, {"LEGACYONLY", 2, false},
        {"XTONLY", 1, false}, {"XTONLY", 2, true}, {"NOSUCH", 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.service) + " protocol " + std::to_string(c.protocol));
        std::wstring name(c.service, c.service + std::char_traits<char>::length(c.service));
        qv::vks::osdep::IPAddress address;
        std::uint16_t port = 0;
        query->Lookup(qv::vks::StringBase<>(L"mixer"), qv::vks::StringBase<>(name.c_str()), c.protocol, address, port,
                      status);
        if (c.found) {
            ASSERT_EQ(status.Code(), 0);
            EXPECT_EQ(port, Service(c.service).Port());
            const std::uint8_t loopback[4] = {127, 0, 0, 1};
            EXPECT_EQ(address, qv::vks::osdep::IPAddress(loopback, 4, qv::vks::osdep::IPAddress::FamilyIPv4));
        } else {
            EXPECT_TRUE(status.Failed());
        }
    }

    qv::vks::Vector<qv::veltoXT::compat::ServiceInfo> services;
    query->GetServices(services, false, false, status);
    ASSERT_EQ(status.Code(), 0);
    ASSERT_EQ(services.size(), 3u);
    const auto& echo = services[0];
    EXPECT_EQ(std::wstring(echo.process.c_str()), L"Mixer");
    EXPECT_EQ(std::wstring(echo.service.c_str()), L"ECHO");
    ASSERT_EQ(echo.list1.size(), 2u);
    EXPECT_EQ(echo.list1[1], 2);
    ASSERT_EQ(echo.list2.size(), 1u);
    EXPECT_EQ(echo.list2[0], 0xFFFF);
    EXPECT_EQ(std::wstring(echo.text2.c_str()), L"Kessel \x2116 3");
    ASSERT_EQ(echo.data.size(), 3u);
    EXPECT_EQ(echo.data.data()[2], 0xFE);

    query->UnregisterEvent(event, status);
    EXPECT_EQ(status.Code(), 0);
    query->UnregisterEvent(event, status);
    EXPECT_TRUE(status.Failed());
    EXPECT_EQ(node_.Requests().xt, 1u);
    EXPECT_EQ(node_.Requests().legacy, 0u);
}

// The first poll of a new query waits a short while for the directory's answer in flight, so
// that a caller polling on its own interval finds the query ready. Once in five fresh queries is
// enough to show it on a loaded machine; without the wait the first poll never finds the answer
// in, since the fetch has barely started. A silent directory costs one bounded wait, and the
// polls then answer false with success.
TEST_F(XTServiceQueryTest, FirstPollWaitsForTheAnswerInFlight)
{
    int readyAtOnce = 0;
    for (int i = 0; i < 5; ++i) {
        auto query = NewQuery(*xt_, L"localhost");
        ASSERT_TRUE(query);
        qv::vks::Status status;
        status.SetFailure(0x80004005u);
        if (query->Poll(status)) {
            EXPECT_EQ(status.Code(), 0);
            ++readyAtOnce;
        }
    }
    EXPECT_GE(readyAtOnce, 1);

    node_.Machine("PLANT01").XTDirectory().SetSilent(true);
    auto silent = NewQuery(*xt_, L"localhost");
    ASSERT_TRUE(silent);
    qv::vks::Status status;
    status.SetFailure(0x80004005u);
    EXPECT_FALSE(silent->Poll(status));
    EXPECT_EQ(status.Code(), 0);
    EXPECT_FALSE(silent->Poll(status));
    node_.Machine("PLANT01").XTDirectory().SetSilent(false);
}

// Concurrent first queries start no thread each: while forty fetches wait on a directory that
// accepts and never answers (a listener no one serves), the library runs on a few threads, and
// forty queries of a machine that answers are not held up by them.
TEST_F(XTServiceQueryTest, ConcurrentFirstQueriesShareTheLibrarysThreadsAndASilentDirectoryHoldsUpNoOther)
{
    constexpr int kEach = 40;
    constexpr std::size_t kThreadLimit = 4;
    std::int32_t code = 0;
    transport::TcpSocket listener = transport::TcpSocket::Listen({transport::LoopbackAddress(), 0}, code);
    transport::Endpoint at;
    ASSERT_TRUE(listener.Valid() && listener.LocalEndpoint(at));
    network_.Publish([&](simnet::NetworkMapFile& m) {
        m.timeoutMs = 20000;
        m.machines.push_back({"SILENT", "127.0.0.1", at.port, at.port});
    });
    std::vector<qv::vks::RefPtr<qv::veltoXT::IXTServiceQuery>> silent, live;
    for (int i = 0; i < kEach; ++i) {
        silent.push_back(NewQuery(*xt_, L"SILENT"));
        live.push_back(NewQuery(*xt_, L"localhost"));
        ASSERT_TRUE(silent.back() && live.back());
    }
    EXPECT_LE(skbrow_test::ThreadsStartedIn(L"qvvxtcor.dll"), kThreadLimit);
    for (int i = 0; i < kEach; ++i) {
        qv::vks::osdep::Event event(false, false);
        qv::vks::Status status;
        live[i]->RegisterEvent(event, status);
        EXPECT_TRUE(PollUntilDone(*live[i], event, status)) << i;
        live[i]->UnregisterEvent(event, status);
    }
    for (int i = 0; i < kEach; ++i) {
        qv::vks::Status status;
        EXPECT_FALSE(silent[i]->Poll(status)) << i;
        EXPECT_FALSE(status.Failed()) << i;
    }
    EXPECT_LE(skbrow_test::ThreadsStartedIn(L"qvvxtcor.dll"), kThreadLimit);
}

TEST_F(XTServiceQueryTest, FailuresReachThePollAndTheEvent)
{
    const struct {
        const char* name;
        const wchar_t* machine;
        void (*fault)(simnet::SimMachine&);
        std::uint32_t code;  // 0: any failure
    } cases[] = {
        {"machine not in the map", L"NOWHERE", nullptr, kNotConnected},
        {"directory answering garbage", L"PLANT01",
         [](simnet::SimMachine& m) {
             m.XTDirectory().SetRawAnswer(simnet::Bytes{0x01, 0x00, 0x00, 0x11, 0x00});
         },
         0x8ABC5002u},
        {"stopped machine", L"PLANT01", [](simnet::SimMachine& m) { m.Stop(); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fault)
            c.fault(node_.Machine("PLANT01"));
        auto query = NewQuery(*xt_, c.machine);
        ASSERT_TRUE(query);
        qv::vks::osdep::Event event(false, false);
        qv::vks::Status status;
        query->RegisterEvent(event, status);
        EXPECT_FALSE(PollUntilDone(*query, event, status));
        ASSERT_TRUE(status.Failed());
        if (c.code != 0) {
            EXPECT_EQ(static_cast<std::uint32_t>(status.Code()), c.code);
        }
        qv::vks::osdep::IPAddress address;
        std::uint16_t port = 0;
        query->Lookup(qv::vks::StringBase<>(L"Mixer"), qv::vks::StringBase<>(L"ECHO"), qv::veltoXT::compat::kProtocolXT,
                      address, port, status);
        EXPECT_TRUE(status.Failed());
        query->UnregisterEvent(event, status);
    }
}

// A query comes without a reference while its fetch thread holds one. A caller held up before it
// takes its first reference (a loaded machine) must still find the query there when the fetch
// has ended meanwhile: here the fetch of a machine the map does not name ends at once, and the
// test waits for its thread to end before taking the query.
TEST_F(XTServiceQueryTest, AQueryWhoseFetchEndedBeforeTheFirstReferenceIsStillTheCallers)
{
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::set<unsigned long> before = ThreadIds();
        qv::vks::Status status;
        qv::veltoXT::IXTServiceQuery* raw = xt_->CreateServiceQuery(qv::vks::StringBase<>(L"NOWHERE"), status);
        ASSERT_EQ(status.Code(), 0);
        ASSERT_NE(raw, nullptr);
        ASSERT_TRUE(WaitForNewThreadsToEnd(before));
        qv::vks::RefPtr<qv::veltoXT::IXTServiceQuery> query(raw);
        qv::vks::osdep::Event event(false, false);
        query->RegisterEvent(event, status);
        ASSERT_EQ(status.Code(), 0);
        EXPECT_TRUE(event.Wait(0));  // the failure came before the registration
        EXPECT_FALSE(query->Poll(status));
        EXPECT_EQ(static_cast<std::uint32_t>(status.Code()), kNotConnected);
        query->UnregisterEvent(event, status);
        EXPECT_EQ(status.Code(), 0);
    }
}

// Further queries of a machine go over the connection kept to its XT directory, until the last
// client reference on the library's root object goes: that closes it, and the next query
// connects anew.
TEST_F(XTServiceQueryTest, QueriesShareOneDirectoryConnectionWhileTheRootIsHeld)
{
    simnet::ServiceDirectory& directory = node_.Machine("PLANT01").XTDirectory();
    auto ask = [&] {
        auto query = NewQuery(*xt_, L"localhost");
        ASSERT_TRUE(query);
        qv::vks::osdep::Event event(false, false);
        qv::vks::Status status;
        query->RegisterEvent(event, status);
        ASSERT_TRUE(PollUntilDone(*query, event, status));
        query->UnregisterEvent(event, status);
    };
    const std::uint64_t accepted = directory.Accepted(), asked = directory.Requests();
    for (int i = 0; i < 3; ++i)
        ask();
    EXPECT_EQ(directory.Requests(), asked + 3);
    EXPECT_EQ(directory.Accepted(), accepted + 1);

    qv::veltoXT::IVeltoXT4* root = xt_.get();  // the root object lives as long as the library
    xt_ = nullptr;
    xt_ = qv::vks::RefPtr<qv::veltoXT::IVeltoXT4>(root);
    ask();
    EXPECT_EQ(directory.Accepted(), accepted + 2);
}

}  // namespace
}  // namespace xtcoretest
