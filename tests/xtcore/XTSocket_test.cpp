// XT sockets against the simulated network: connection states, messages both ways, back
// pressure, properties and the faults a service can show.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "tests/support/EchoHandler.h"
#include "tests/support/ReleaseAssertLog.h"
#include "tests/xtcore/XTNetwork.h"

namespace xtcoretest {
namespace {

using qv::veltoXT::compat::BufferView;

// Byte i is seed + 7i modulo 256, so seed 0 starts 0, 7, 14, 21. As 7 is odd, the values repeat
// only after 256 bytes, which exposes lost or shifted bytes; the seed tells messages apart.
std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed)
{
    std::vector<std::uint8_t> out(size);
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<std::uint8_t>(seed + i * 7);
    return out;
}

void Send(qv::veltoXT::IXTSocket& socket, const std::vector<std::uint8_t>& bytes, bool block, qv::vks::Status& status)
{
    socket.Send(qv::veltoXT::kXTServiceMessageType, 0,
                BufferView(bytes.data(), static_cast<std::uint32_t>(bytes.size())), block, 0, status);
}

using XTSocketTest = XTNetworkTest;

TEST_F(XTSocketTest, ConnectsExchangesMessagesInOrderAndReportsTheLoss)
{
    RecordingOwner owner;
    auto socket = Connected("ECHO", owner);
    ASSERT_TRUE(socket);
    const struct {
        std::size_t size;
        bool block;
    } sends[] = {{0, true}, {1, false}, {70000, true}, {3 * 1024 * 1024, false}, {5, true}};
    std::vector<std::vector<std::uint8_t>> sent;
    for (const auto& s : sends) {
        sent.push_back(Pattern(s.size, static_cast<std::uint8_t>(sent.size())));
        qv::vks::Status status;
        Send(*socket, sent.back(), s.block, status);
        ASSERT_EQ(status.Code(), 0) << s.size;
    }
    ASSERT_TRUE(owner.WaitForMessages(sent.size()));
    auto got = owner.Messages();
    ASSERT_EQ(got.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(got[i].type, 221);
        EXPECT_EQ(got[i].bytes, sent[i]) << i;
    }
    EXPECT_EQ(node_.Requests().xt, sent.size());

    // A stopped service: the owner hears of the loss once, with a failure, and is let go.
    Service("ECHO").Stop();
    ASSERT_TRUE(owner.WaitForState(qv::veltoXT::compat::kStateFailed));
    ASSERT_TRUE(owner.WaitForReferences(1));
    auto states = owner.States();
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0].state, 5u);
    EXPECT_EQ(states[0].code, 0);
    EXPECT_EQ(states[1].state, 6u);
    EXPECT_LT(states[1].code, 0);
    qv::vks::Status status;
    Send(*socket, sent[1], true, status);
    EXPECT_EQ(static_cast<std::uint32_t>(status.Code()), kNotConnected);
}

TEST_F(XTSocketTest, ConnectionsThatFailOrBreakReportStateSixWithTheReason)
{
    const struct {
        const char* name;
        const char* service;
        void (*fault)(simnet::SimService&);
        bool connects;  // state 5 comes before the loss
        std::uint32_t code;
    } cases[] = {
        {"service offered over legacy only", "LEGACYONLY", nullptr, false, 0x8ABC5006u},
        {"refused", "XTONLY", [](simnet::SimService& s) { s.SetRefuse(true); }, false, 0},
        {"dropped", "XTONLY", [](simnet::SimService& s) { s.DropConnections(); }, true, kNotConnected},
        // A frame of a transport type (0x02) after the handshake is not XT.
        {"garbage", "XTONLY",
         [](simnet::SimService& s) {
             s.SendRaw({0x00, 0x00, 0x00, 0x02});
         },
         true, 0x8ABC5002u},
        // Headers that no message has are refused as they arrive, not after the 16 MiB - 1 bytes
        // they announce: a run of 0xFF bytes (the reserved type), and a transport type.
        {"0xFF bytes", "XTONLY", [](simnet::SimService& s) { s.SendRaw(std::vector<std::uint8_t>(16, 0xFF)); }, true,
         0x8ABC5002u},
        {"transport header of the largest payload", "XTONLY",
         [](simnet::SimService& s) {
             s.SendRaw({0xFF, 0xFF, 0xFF, 0x11});
         },
         true, 0x8ABC5002u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingOwner owner;
        qv::vks::Status status;
        if (c.fault && !c.connects)
            c.fault(Service(c.service));
        auto socket = Connect(c.service, owner, status);
        ASSERT_TRUE(socket);
        if (c.connects) {
            ASSERT_TRUE(owner.WaitForState(qv::veltoXT::compat::kStateConnected));
            ASSERT_TRUE(Service(c.service).WaitForConnections(1, std::chrono::seconds(5)));
            c.fault(Service(c.service));
        }
        ASSERT_TRUE(owner.WaitForState(qv::veltoXT::compat::kStateFailed));
        ASSERT_TRUE(owner.WaitForReferences(1));
        auto states = owner.States();
        ASSERT_EQ(states.size(), c.connects ? 2u : 1u);
        EXPECT_EQ(states.back().state, 6u);
        if (c.code != 0) {
            EXPECT_EQ(static_cast<std::uint32_t>(states.back().code), c.code);
        } else {
            EXPECT_LT(states.back().code, 0);
        }
        Service(c.service).SetRefuse(false);
    }
}

// A socket is handed out with no reference; a connection that fails at once may end its
// connecting thread before the caller takes the first one. The socket must still be the caller's
// (before the mend that thread's last release destroyed it under the caller).
TEST_F(XTSocketTest, ASocketWhoseConnectEndedBeforeTheFirstReferenceIsStillTheCallers)
{
    Service("XTONLY").SetRefuse(true);
    qv::veltoXT::compat::ServiceAddress address;
    address.machine = qv::vks::StringBase<>(L"PLANT01");
    address.process = qv::vks::StringBase<>(L"Mixer");
    address.service = qv::vks::StringBase<>(L"XTONLY");
    const std::uint8_t loopback[4] = {127, 0, 0, 1};
    address.address = qv::vks::osdep::IPAddress(loopback, 4, qv::vks::osdep::IPAddress::FamilyIPv4);
    address.port = Service("XTONLY").Port();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        RecordingOwner owner;
        qv::vks::Status status;
        const std::set<unsigned long> before = ThreadIds();
        qv::veltoXT::IXTSocket* raw = xt_->CreateSocket(address, true, nullptr, &owner, status);
        ASSERT_NE(raw, nullptr) << std::hex << status.Code();
        ASSERT_TRUE(owner.WaitForState(qv::veltoXT::compat::kStateFailed));
        ASSERT_TRUE(WaitForNewThreadsToEnd(before));
        qv::vks::RefPtr<qv::veltoXT::IXTSocket> socket(raw);
        const std::vector<std::uint8_t> bytes{1, 2, 3};
        Send(*socket, bytes, false, status);
        EXPECT_EQ(static_cast<std::uint32_t>(status.Code()), kNotConnected);
        socket->Close(status);
        EXPECT_EQ(status.Code(), 0);
        EXPECT_EQ(owner.States().size(), 1u);
    }
    Service("XTONLY").SetRefuse(false);
}

// The service that reads the hello compares the names as the library does: equal when they differ
// only in case, character by character; "STRASSE" is not "Stra\u00DFe".
TEST_F(XTSocketTest, TheServiceAcceptsTheNamesTheLibraryMatches)
{
    simnet::SimServiceSpec spec;
    spec.process = "Mixer";
    spec.service = "K\xC3\xBChlung-Stra\xC3\x9F"
                   "e";  // U+00FC, U+00DF
    spec.protocols = 2;
    const std::uint16_t port =
        node_.Machine("PLANT01").AddService(spec, std::make_shared<skbrow_test::EchoHandler>()).Port();
    const struct {
        const wchar_t* asked;  // in the hello
        bool accepted;
    } cases[] = {
        {L"K\u00DCHLUNG-STRA\u00DFE", true},
        {L"k\u00FChlung-stra\u00DFe", true},
        {L"K\u00DCHLUNG-STRASSE", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        qv::veltoXT::compat::ServiceAddress address;
        address.machine = qv::vks::StringBase<>(L"PLANT01");
        address.process = qv::vks::StringBase<>(L"mixer");
        address.service = qv::vks::StringBase<>(c.asked);
        const std::uint8_t loopback[4] = {127, 0, 0, 1};
        address.address = qv::vks::osdep::IPAddress(loopback, 4, qv::vks::osdep::IPAddress::FamilyIPv4);
        address.port = port;
        RecordingOwner owner;
        qv::vks::Status status;
        qv::vks::RefPtr<qv::veltoXT::IXTSocket> socket(xt_->CreateSocket(address, true, nullptr, &owner, status));
        ASSERT_TRUE(socket) << std::hex << status.Code();
        if (c.accepted) {
            EXPECT_TRUE(owner.WaitForState(qv::veltoXT::compat::kStateConnected));
            CloseAndWait(*socket, owner);
        } else {
            ASSERT_TRUE(owner.WaitForState(qv::veltoXT::compat::kStateFailed));
            EXPECT_EQ(static_cast<std::uint32_t>(owner.States().back().code), 0x8ABC5006u);
            EXPECT_TRUE(owner.WaitForReferences(1));
        }
    }
}

TEST_F(XTSocketTest, TransportAndReservedTypesAreNotSent)
{
    RecordingOwner owner;
    auto socket = Connected("ECHO", owner);
    ASSERT_TRUE(socket);
    const std::uint8_t one = 1;
    // Tries a low type, 0x7F just below 0x80, and the reserved 0xFF. Each is turned down by Send
    // itself with 0x80070057, the Windows code for an invalid argument.
    for (std::uint8_t type : {std::uint8_t{0x02}, std::uint8_t{0x7F}, std::uint8_t{0xFF}}) {
        qv::vks::Status status;
        socket->Send(type, 0, BufferView(&one, 1), true, 0, status);
        EXPECT_EQ(static_cast<std::uint32_t>(status.Code()), 0x80070057u) << int(type);
    }
    // Still connected: a message after the refused ones comes back.
    qv::vks::Status status;
    Send(*socket, {7}, true, status);
    ASSERT_EQ(status.Code(), 0);
    ASSERT_TRUE(owner.WaitForMessages(1));
    // Echoes come back in order, so finding {7} in front also shows that none of the refused
    // messages went out before it.
    EXPECT_EQ(owner.Messages().front().bytes, std::vector<std::uint8_t>{7});
    CloseAndWait(*socket, owner);
}

TEST_F(XTSocketTest, ClosedSocketStopsReportingAndLetsTheOwnerGo)
{
    RecordingOwner owner;
    auto socket = Connected("ECHO", owner);
    ASSERT_TRUE(socket);
    CloseAndWait(*socket, owner);
    qv::vks::Status status;
    // The one state is the 5 from connecting. The owner has already been let go, so no late report
    // can change the count.
    EXPECT_EQ(owner.States().size(), 1u);  // no state 6 after the user's own close
    Send(*socket, Pattern(4, 0), false, status);
    // A socket closed by its user answers 0x8ABC5007, which callers can tell from kNotConnected
    // after a lost connection.
    EXPECT_EQ(static_cast<std::uint32_t>(status.Code()), 0x8ABC5007u);
}

TEST_F(XTSocketTest, NonBlockingSendIsRefusedWhileThePeerDoesNotReadAndBlockingSendWaits)
{
    RecordingOwner owner;
    auto socket = Connected("XTONLY", owner);
    ASSERT_TRUE(socket);
    // The service must hold the connection before it is stalled, so that the stall meets an
    // established one.
    ASSERT_TRUE(Service("XTONLY").WaitForConnections(1, std::chrono::seconds(5)));
    Service("XTONLY").SetSilent(true);
    Service("XTONLY").SetStalled(true);
    const auto chunk = Pattern(64 * 1024, 3);
    std::uint64_t accepted = 0;
    qv::vks::Status status;
    // The bound stops the loop at 4096 chunks of 64 KiB, 256 MiB in all, if no send is ever
    // refused.
    for (int i = 0; i < 4096; ++i) {
        Send(*socket, chunk, false, status);
        if (status.Code() != 0)
            break;
        ++accepted;
    }
    // The loop also ends on other failures, so the code is checked here.
    ASSERT_EQ(static_cast<std::uint32_t>(status.Code()), kWouldBlock);
    // Refused only once the library holds a full queue beyond what TCP took.
    EXPECT_GE(accepted * chunk.size(), 256u * 1024u);
    // A refusal leaves the connection up, and trying again gives the same answer while the service
    // is stalled.
    Send(*socket, chunk, false, status);
    EXPECT_EQ(static_cast<std::uint32_t>(status.Code()), kWouldBlock);

    // Has to come before the blocking send, which would otherwise wait for a peer that is not
    // reading.
    Service("XTONLY").SetStalled(false);
    Send(*socket, chunk, true, status);
    EXPECT_EQ(status.Code(), 0);
    // Accepted chunks plus the blocking one; the refused sends are not part of the number.
    EXPECT_TRUE(Service("XTONLY").WaitForMessagesReceived(accepted + 1, std::chrono::seconds(10)));
    CloseAndWait(*socket, owner);
}

TEST_F(XTSocketTest, PropertiesGiveTheEndpointsAsNumbersAndStrings)
{
    RecordingOwner owner;
    auto socket = Connected("ECHO", owner);
    ASSERT_TRUE(socket);
    qv::vks::VarData value;
    qv::vks::Status status;
    socket->GetProperty(value, qv::veltoXT::kXTPropertyHostPort, status);
    ASSERT_EQ(status.Code(), 0);
    const std::int64_t localPort = value.toInteger();
    EXPECT_GT(localPort, 0);
    EXPECT_LE(localPort, 65535);
    socket->GetProperty(value, qv::veltoXT::kXTPropertyPeerPort, status);
    ASSERT_EQ(status.Code(), 0);
    EXPECT_EQ(value.toInteger(), Service("ECHO").Port());
    for (std::uint32_t id : {qv::veltoXT::kXTPropertyHostAddress, qv::veltoXT::kXTPropertyPeerAddress}) {
        socket->GetProperty(value, id, status);
        ASSERT_EQ(status.Code(), 0) << id;
        EXPECT_EQ(std::wstring(value.toString().c_str()), L"127.0.0.1") << id;
        value.release();
    }
    socket->GetProperty(value, 2, status);  // no such property
    EXPECT_TRUE(status.Failed());
    CloseAndWait(*socket, owner);
}

TEST_F(XTSocketTest, AnAddressWithoutPortOrIPv4IsRefusedAtOnce)
{
    RecordingOwner owner;
    qv::veltoXT::compat::ServiceAddress address;
    address.process = qv::vks::StringBase<>(L"Mixer");
    address.service = qv::vks::StringBase<>(L"ECHO");
    qv::vks::Status status;
    // Neither address nor port is set, so the call returns null with the reason in status, and no
    // state report is needed.
    EXPECT_EQ(xt_->CreateSocket(address, true, nullptr, &owner, status), nullptr);
    EXPECT_EQ(static_cast<std::uint32_t>(status.Code()), 0x8ABC5000u);
    // A timeout of 0 checks without waiting: the library must hold no reference to the owner by
    // the time CreateSocket returns.
    EXPECT_TRUE(owner.WaitForReferences(1, 0));
}

// An owner whose every callback fails after it has recorded what it was told.
class ThrowingOwner final : public RecordingOwner {
public:
    void OnMessage(std::uint8_t type, std::uintptr_t value, const BufferView& data, qv::vks::Status& status) override
    {
        RecordingOwner::OnMessage(type, value, data, status);
        throw std::runtime_error("owner failed on a message");
    }
    void OnStateChange(std::uint32_t state, qv::vks::Status stateStatus, qv::vks::Status& status) override
    {
        RecordingOwner::OnStateChange(state, stateStatus, status);
        throw std::runtime_error("owner failed on a state");
    }
};

// What an owner's callback throws ends neither the I/O thread nor the connection, and each one
// leaves its row in the event log.
TEST_F(XTSocketTest, AnOwnersExceptionsAreLoggedAndDeliveryGoesOn)
{
    using skbrow_test::ReleaseAssertLog;
    ReleaseAssertLog log;
    const char* const texts[] = {"qvvxtcor\\XTSocket", "owner failed on a message", "owner failed on a state"};
    std::size_t before[3];
    for (int i = 0; i < 3; ++i)
        before[i] = ReleaseAssertLog::Count(texts[i]);
    ThrowingOwner owner;
    auto socket = Connected("ECHO", owner);
    ASSERT_TRUE(socket);
    const std::vector<std::uint8_t> bytes = Pattern(10, 1);
    for (int i = 0; i < 2; ++i) {
        qv::vks::Status status;
        Send(*socket, bytes, true, status);
        ASSERT_EQ(status.Code(), 0);
    }
    ASSERT_TRUE(owner.WaitForMessages(2));
    CloseAndWait(*socket, owner);  // the I/O thread is done with the owner
    // One row for state 5 and one for each echoed message.
    const std::size_t added[3] = {3, 2, 1};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ReleaseAssertLog::Count(texts[i]), before[i] + added[i]) << texts[i];
}

}  // namespace
}  // namespace xtcoretest
