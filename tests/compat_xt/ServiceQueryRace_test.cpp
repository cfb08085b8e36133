// The service query racing the XT and the legacy library over the simulated network: XT first,
// legacy added when XT fails, the first to answer wins and the other is dropped; and the legacy
// library alone when the XT library gives no query object.
#include <gtest/gtest.h>

#include <windows.h>
#include <oleauto.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "RecordingOwner.h"
#include "TestSettings.h"
#include "XTInstallation.h"
#include "XTTestNetwork.h"
#include "browser/VeltoBrowserObject.h"
#include "qv/veltoXT/compat/ClientSocket.h"
#include "qv/veltoXT/compat/ClientSocketManager.h"
#include "qv/veltoXT/compat/ConnectionState.h"
#include "qv/veltoXT/compat/ResultCodes.h"
#include "qv/veltoXT/compat/ServiceQuery.h"
#include "qv/vks/RefPtr.h"

namespace compat_xt_test {
namespace {

using namespace qv::veltoXT::compat;
using compat_test::ProtocolSettings;
using compat_test::RecordingOwner;
using qv::vks::RefPtr;
using qv::vks::Status;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kLong{10000};

std::uint32_t CodeOf(const Status& status) { return static_cast<std::uint32_t>(status.Code()); }

struct Held {
    bool legacy;
    bool xt;
    bool operator==(const Held& other) const { return legacy == other.legacy && xt == other.xt; }
};

void PrintTo(const Held& held, std::ostream* out) { *out << "legacy " << held.legacy << ", xt " << held.xt; }

// A manager of its own and the shared query of plant1, and which library queries that holds.
class ServiceQueryFixture : public ::testing::Test {
protected:
    // After the test's settings.
    void Acquire()
    {
        Status status;
        manager_ = AcquireClientSocketManager(status);
        ASSERT_TRUE(manager_);
        query_ = GetServiceQuery(qv::vks::StringBase<>(L"plant1"), status);
        ASSERT_TRUE(query_);
    }
    void TearDown() override
    {
        query_.reset();
        manager_.reset();
    }

    Held HeldNow()
    {
        Held held{false, false};
        static_cast<ServiceQuery*>(query_.get())->GetHeldQueries(held.legacy, held.xt);
        return held;
    }

    RefPtr<ClientSocketManager> manager_;
    RefPtr<IServiceQuery> query_;
};

class ServiceQueryRaceTest : public ServiceQueryFixture {
protected:
    // Polls until done(answer, status) holds. An XT query sets the manager's wake event when it
    // has news (no lookup thread runs here to take it); the legacy library has no such event, so
    // the wait between polls is short.
    template <class Done>
    bool PollUntil(bool allowLegacy, Done done, Status& status)
    {
        const Clock::time_point end = Clock::now() + kLong;
        while (Clock::now() < end) {
            status.SetFailure(kCodeFail);
            const bool ready = query_->Poll(allowLegacy, status);
            if (done(ready, status))
                return true;
            manager_->WakeEvent().Wait(20);
        }
        return false;
    }
    bool PollUntilReady(bool allowLegacy = true)
    {
        Status status;
        return PollUntil(
            allowLegacy, [](bool ready, const Status&) { return ready; }, status);
    }

    std::uint16_t LookupProtocol(const wchar_t* service)
    {
        std::uint16_t protocol = 0;
        qv::vks::osdep::IPAddress address;
        std::uint16_t port = 0;
        Status status;
        query_->Lookup(qv::vks::StringBase<>(L"proc"), qv::vks::StringBase<>(service), protocol, address, port, status);
        EXPECT_EQ(CodeOf(status), 0u) << ::testing::PrintToString(std::wstring(service));
        EXPECT_EQ(port, net_.Service(qv::vks::NarrowString(qv::vks::StringBase<>(service)).c_str()).Port());
        return protocol;
    }

    XTTestNetwork net_;
};

TEST_F(ServiceQueryRaceTest, StartsWithXTAloneAndPrefersProtocol2)
{
    Acquire();
    EXPECT_EQ(HeldNow(), (Held{false, true}));
    ASSERT_TRUE(PollUntilReady());
    EXPECT_EQ(HeldNow(), (Held{false, true}));
    EXPECT_EQ(LookupProtocol(L"ECHO3"), 2);  // known to both
    EXPECT_EQ(LookupProtocol(L"ECHO2"), 2);
    EXPECT_EQ(LookupProtocol(L"ECHO1"), 1);
    EXPECT_EQ(net_.Machine().Directory().Requests(), 0u);
    EXPECT_GT(net_.Machine().XTDirectory().Requests(), 0u);
}

// The XT directory is down: the failed XT poll adds a legacy query and answers false with
// success; the legacy query answers first, wins, and the XT query is dropped.
TEST_F(ServiceQueryRaceTest, LegacyAddedWhenXTFailsAndTheFirstToAnswerWins)
{
    net_.Machine().XTDirectory().Stop();
    Acquire();
    Status status;
    ASSERT_TRUE(PollUntil(
        true, [&](bool, const Status&) { return HeldNow().legacy; }, status));
    EXPECT_EQ(CodeOf(status), 0u);  // the poll that added the legacy query
    EXPECT_EQ(HeldNow(), (Held{true, true}));
    ASSERT_TRUE(PollUntilReady());
    EXPECT_EQ(HeldNow(), (Held{true, false}));
    EXPECT_EQ(LookupProtocol(L"ECHO3"), 2);  // known to both: still protocol 2
    EXPECT_EQ(LookupProtocol(L"ECHO1"), 1);
}

TEST_F(ServiceQueryRaceTest, PollWithoutLegacyNeverTouchesTheLegacyLibrary)
{
    net_.Machine().XTDirectory().Stop();
    Acquire();
    Status status;
    ASSERT_TRUE(PollUntil(
        false, [](bool ready, const Status& s) { return !ready && s.Failed(); }, status));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(query_->Poll(false, status));
    EXPECT_EQ(HeldNow(), (Held{false, true}));
    EXPECT_EQ(net_.Machine().Directory().Requests(), 0u);
}

TEST_F(ServiceQueryRaceTest, XTDisabledUsesTheLegacyLibraryAlone)
{
    ProtocolSettings settings("[velto]\r\nGlobal.DisableVeltoXT = True\r\n", false);
    net_.Machine().Directory().Stop();
    Acquire();
    EXPECT_EQ(HeldNow(), (Held{true, false}));
    Status status;
    ASSERT_TRUE(PollUntil(
        true, [](bool ready, const Status& s) { return !ready && s.Failed(); }, status));
    EXPECT_FALSE(query_->Poll(true, status));
    EXPECT_EQ(HeldNow(), (Held{true, false}));  // a legacy failure starts no XT query

    net_.Machine().Directory().Start();
    ASSERT_TRUE(PollUntilReady());
    EXPECT_EQ(LookupProtocol(L"ECHO3"), 1);
    EXPECT_EQ(net_.Machine().XTDirectory().Requests(), 0u);
    EXPECT_EQ(GetModuleHandleW(L"qvvxtcor.dll"), nullptr);
}

// An XT library that loads but gives no query object (slot 9 answers none).
class ServiceQueryNoXTQueryTest : public ServiceQueryFixture {
protected:
    // The library loads: XT stays enabled, it only gives no query object.
    void Acquire()
    {
        ServiceQueryFixture::Acquire();
        ASSERT_TRUE(manager_ && manager_->XtEnabled());
    }

    XTTestNetwork net_{false};
    xt_test::XTInstallation installed_{FakeXTCore(L"no_query"), xt_test::XTInstallation::Place::SharedDirectory};
};

// With legacy enabled the machine is left to the legacy library, as when no XT library is
// installed: a browse of the machine lists its services, and a socket connects over legacy.
TEST_F(ServiceQueryNoXTQueryTest, LegacyServesTheMachine)
{
    Acquire();
    EXPECT_EQ(HeldNow(), (Held{true, false}));

    skbrow::VeltoBrowser* browser = new skbrow::VeltoBrowser(nullptr);
    ASSERT_TRUE(browser->Initialise(nullptr));
    EXPECT_EQ(browser->Browse(L"\\\\plant1"), S_OK);
    std::vector<std::wstring> names;
    BrowseRecord rec{};
    while (browser->GetNextAll(BrowseFieldAll, &rec) == S_OK) {
        names.push_back(rec.Name != nullptr ? rec.Name : L"");
        SysFreeString(rec.Name);
        SysFreeString(rec.Extra);
        SysFreeString(rec.Text);
        CoTaskMemFree(rec.Data);
    }
    browser->Release();
    EXPECT_EQ(names, std::vector<std::wstring>(4, L"proc"));  // ECHO1, ECHO2, ECHO3, SINK

    // A service offered over both protocols is looked up as legacy too: without a query object
    // the XT library is not used for this machine at all.
    Status status;
    const struct {
        const wchar_t* service;
        const char* name;
    } kCases[] = {{L"ECHO1", "ECHO1"}, {L"ECHO3", "ECHO3"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::uint16_t protocol = 0;
        qv::vks::osdep::IPAddress address;
        std::uint16_t port = 0;
        query_->Lookup(qv::vks::StringBase<>(L"proc"), qv::vks::StringBase<>(c.service), protocol, address, port,
                       status);
        EXPECT_EQ(CodeOf(status), 0u);
        EXPECT_EQ(protocol, 1);
        EXPECT_EQ(port, net_.Service(c.name).Port());
    }

    RefPtr<RecordingOwner> owner(new RecordingOwner());
    RefPtr<ClientSocket> socket = CreateClientSocket(Address(L"ECHO1"), nullptr, owner.get(), true, status);
    ASSERT_TRUE(socket);
    ASSERT_TRUE(owner->WaitForState(kStateConnected, 1, kLong));
    EXPECT_EQ(socket->GetProtocol(status), 1);
    const std::uint8_t hello[] = {'h', 'i'};
    socket->Send(BufferView(hello, 2), true, status);
    EXPECT_EQ(CodeOf(status), 0u);
    ASSERT_TRUE(owner->WaitForMessages(1, kLong));
    EXPECT_EQ(owner->Messages()[0], (std::vector<std::uint8_t>{'h', 'i'}));
    EXPECT_GT(net_.Machine().Directory().Requests(), 0u);
    socket->Close(status);
}

// With legacy disabled there is nothing to fall back to: the query holds neither object, every
// poll answers false with 0x8ABC0010, no legacy query starts, and a waiting socket keeps cycling.
TEST_F(ServiceQueryNoXTQueryTest, LegacyDisabledPollsFailAndSocketsKeepCycling)
{
    ProtocolSettings settings("[velto]\r\nGlobal.DisableVelto = True\r\n", false);
    Acquire();
    ASSERT_FALSE(manager_->LegacyEnabled());
    Status status;
    for (const bool allowLegacy : {true, false, true}) {
        SCOPED_TRACE(allowLegacy);
        status.SetSuccess();
        EXPECT_FALSE(query_->Poll(allowLegacy, status));
        EXPECT_EQ(CodeOf(status), kCodeNotConnected);
        EXPECT_EQ(HeldNow(), (Held{false, false}));
    }

    RefPtr<RecordingOwner> owner(new RecordingOwner());
    RefPtr<ClientSocket> socket = CreateClientSocket(Address(L"ECHO1"), nullptr, owner.get(), true, status);
    ASSERT_TRUE(socket);
    ASSERT_TRUE(owner->WaitForState(kStateFailed, 2, kLong));
    for (const compat_test::StateReport& report : owner->Reports()) {
        if (report.state == kStateFailed) {
            EXPECT_EQ(report.code, kCodeNotConnected);
        }
    }
    EXPECT_EQ(net_.Machine().Directory().Requests(), 0u);
    socket->Close(status);
}

}  // namespace
}  // namespace compat_xt_test
