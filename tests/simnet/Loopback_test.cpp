// The default plant on a real node: the services' bytes over loopback through the transport's
// framing, as a client of the legacy library receives them.
#include "BrowseRequest.h"
#include "platform/transport/ReceiveFrame.h"
#include "platform/transport/ResultCodes.h"
#include "platform/transport/TcpSocket.h"
#include "platform/transport/Utf8Conversion.h"
#include "platform/transport/wire/Frame.h"
#include "platform/transport/wire/ServiceHello.h"

#include "simnet/DefaultPlant.h"
#include "simnet/Node.h"
#include "simnet/NodeCommands.h"
#include "simnet/SimMachine.h"
#include "simnet/SimService.h"
#include "simnet/PlantServices.h"
#include "simnet/ServiceMessages.h"
#include "simnet/WireWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

using simnet::Bytes;
using simnet_test::Request;

namespace {

// Each receive gets its own ten seconds from the moment it is called, so a reply that never comes
// fails a test instead of hanging it.
constexpr std::chrono::seconds kWait(10);

// One client connection to a service port: the transport handshake, then whole messages.
class ServiceClient {
public:
    // A failed step returns early and leaves welcomed_ false. Nothing is thrown from here, so the
    // caller has to ask Connected() before relying on the connection.
    ServiceClient(std::uint16_t port, const std::string& process, const std::string& service)
    {
        transport::EnsureWinsock();
        std::int32_t code = 0;
        socket_ = transport::TcpSocket::Connect({transport::LoopbackAddress(), port}, 5000, code);
        if (!socket_.Valid())
            return;
        const Bytes hello = transport::wire::EncodeFrame(transport::wire::FrameKind::Hello,
                                                         transport::wire::EncodeServiceHello({process, service}));
        if (socket_.SendAll(hello.data(), hello.size()) != 0)
            return;
        transport::wire::Frame welcome;
        // The kind is looked at only when a frame really arrived; on a failed receive the frame
        // holds nothing to judge.
        welcomed_ = Receive(welcome) && welcome.kind == static_cast<std::uint8_t>(transport::wire::FrameKind::Welcome);
    }

    bool Connected() const { return welcomed_; }

    // One message travels as one Data frame. True means only that the bytes were handed to the
    // socket, not that the service has read or acted on them.
    bool Send(const Bytes& message)
    {
        const Bytes frame = transport::wire::EncodeFrame(transport::wire::FrameKind::Data, message);
        return socket_.SendAll(frame.data(), frame.size()) == 0;
    }

    // The next message; empty when the connection ended or nothing came in time.
    Bytes Next()
    {
        transport::wire::Frame frame;
        // A frame of another kind is used up as well and also gives an empty result, so callers
        // check for empty before indexing into the message.
        if (!Receive(frame) || frame.kind != static_cast<std::uint8_t>(transport::wire::FrameKind::Data))
            return {};
        return frame.body;
    }

    // True when the service ended the connection.
    bool Ended()
    {
        transport::wire::Frame frame;
        const std::int32_t code =
            transport::ReceiveFrame(socket_, reader_, frame, std::chrono::steady_clock::now() + kWait);
        // A timeout does not count as an end, since the connection may still be open. A frame that
        // does arrive gives code 0 and thus false, so any expected reply must be read with Next()
        // first. Bytes that cannot be framed also count as an end.
        return code != 0 && code != transport::kTimeout;
    }

private:
    bool Receive(transport::wire::Frame& frame)
    {
        return transport::ReceiveFrame(socket_, reader_, frame, std::chrono::steady_clock::now() + kWait) == 0;
    }

    transport::TcpSocket socket_;
    // Kept for the life of the connection: TCP has no message borders, so one read may bring the
    // start of the following frame along with the current one.
    transport::wire::FrameReader reader_;
    bool welcomed_ = false;
};

// Skips the type byte, the encoded path and four more bytes, then reads a little-endian u16. The
// caller gives pathSize as encoded, with header and terminator: the 20 characters of
// \\CONTROL-ROOM\Mixer make 1 + 20 + 1 = 22, so the count is at offset 1 + 22 + 4 = 27. A reply
// too short for that throws from at() and fails the test.
std::uint16_t CountOf(const Bytes& reply, std::size_t pathSize)
{
    const std::size_t at = 1 + pathSize + 4;
    return static_cast<std::uint16_t>(reply.at(at) | (reply.at(at + 1) << 8));
}

// GoogleTest builds a new fixture object for each test, so every test has its own node with the
// default plant, and faults or listing changes made in one test do not reach the next.
class Loopback : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The plant goes in before Start(), so that its services are there when the node begins to
        // run.
        services_ = std::make_unique<simnet::PlantServices>(simnet::InstallPlant(node_, simnet::DefaultPlant()));
        node_.Start();
    }

    // The machine name only selects the port; the hello carries just the process and service
    // names, in UTF-8. The port is looked up on every call because the tests fix no port numbers.
    std::unique_ptr<ServiceClient> Connect(const wchar_t* machine, const wchar_t* process, const wchar_t* service)
    {
        const std::uint16_t port = services_->Service(machine, process, service).Port();
        auto client =
            std::make_unique<ServiceClient>(port, transport::WideToUtf8(process), transport::WideToUtf8(service));
        // ASSERT_TRUE works only in functions returning void, so a failed handshake is recorded
        // here and the client is returned all the same.
        EXPECT_TRUE(client->Connected());
        return client;
    }

    // Declared before services_, which is made from it: members are destroyed in reverse order, so
    // services_ goes first.
    simnet::Node node_;
    std::unique_ptr<simnet::PlantServices> services_;
};

// Offers versions 1 and 2: the code, how many versions follow, then the versions. The answer is
// 0xFE, 0x01 and the one chosen, so FE 01 02 means version 2.
const Bytes kOffer = {0xFD, 0x02, 0x01, 0x02};

}  // namespace

// Everything runs over one connection, and replies are told apart only by their order. Each
// expected message must therefore be read before the next request is checked.
TEST_F(Loopback, ProcessManagerResolvesAndListsAndNotifies)
{
    auto client = Connect(L"CONTROL-ROOM", L"Mixer", L"PROCESS");
    ASSERT_TRUE(client->Send(kOffer));
    EXPECT_EQ((Bytes{0xFE, 0x01, 0x02}), client->Next());

    const std::wstring path = L"\\\\CONTROL-ROOM\\Mixer";
    ASSERT_TRUE(client->Send(Request(16, path)));
    EXPECT_EQ(simnet::EncodeResolution(path, 0, L"CONTROL-ROOM", L"Mixer", L"PROCESS", false, L""), client->Next());

    ASSERT_TRUE(client->Send(Request(12, path)));
    const Bytes list = client->Next();
    ASSERT_GT(list.size(), 12u);
    EXPECT_EQ(17, list[0]);
    // This 17 is the number of records; the 17 checked just before is the type of the reply to
    // request 12. They are equal by chance.
    EXPECT_EQ(17, CountOf(list, 1 + path.size() + 1)) << "one record of each type class";

    // The lookup ignores case, so this finds the same process the client is connected to. The
    // result is the number of connections notified, here the one client.
    EXPECT_EQ(1u, services_->Process(L"control-room", L"MIXER").SendChangeNotice(21, path));
    // A failed lookup throws instead of returning something empty, and it does not disturb the
    // notice already on its way to the client.
    EXPECT_THROW(services_->Process(L"CONTROL-ROOM", L"Alarms"), std::out_of_range);
    EXPECT_EQ(simnet::EncodeChangeNotice(21, path), client->Next());

    // Malformed input leaves the service answering.
    ASSERT_TRUE(client->Send({12, 0x01}));
    ASSERT_TRUE(client->Send(Request(16, path)));
    // 25 is the type of a resolution reply. As it is the first message to arrive, the cut-off
    // request before it got no answer of its own.
    EXPECT_EQ(25, client->Next().at(0));
}

// One request 12 is answered by ten messages of 500 records each, 5000 in all. The running total
// checks that none is missing, repeated or out of order.
TEST_F(Loopback, LargeListingArrivesInOrderOverSeveralReplies)
{
    auto client = Connect(L"PLANT-NORTH", L"Big", L"PROCESS");
    ASSERT_TRUE(client->Send(kOffer));
    // This process chooses version 1 from the same offer, which matters below because the record
    // offsets used there belong to version 1.
    EXPECT_EQ((Bytes{0xFE, 0x01, 0x01}), client->Next());
    const std::wstring path = L"\\\\plant-north\\big";
    ASSERT_TRUE(client->Send(Request(12, path)));
    std::size_t total = 0;
    for (int reply = 0; reply < 10; ++reply) {
        SCOPED_TRACE(reply);
        const Bytes m = client->Next();
        ASSERT_FALSE(m.empty());
        const bool last = reply == 9;
        // The last reply holds the 17-character path in 1 + 17 + 1 = 19 bytes, and its header 0x88
        // is 17 * 8. In the other replies the path field takes four bytes and begins with 0x00.
        const std::size_t pathSize = last ? 1 + path.size() + 1 : 4;
        EXPECT_EQ(last ? 0x88 : 0x00, m.at(1)) << "only the last reply echoes the path";
        const std::uint16_t count = CountOf(m, pathSize);
        EXPECT_EQ(500, count);
        // Version 1: the first record's Number (offset 18) continues the numbering.
        const std::size_t first = 1 + pathSize + 4 + 2;
        // Two bytes are enough, since the highest first number is 4501, in the tenth reply. In the
        // replies without a path, first is 1 + 4 + 4 + 2 = 11, so the number is read from offsets
        // 29 and 30.
        const std::uint32_t number = m.at(first + 18) | (m.at(first + 19) << 8);
        EXPECT_EQ(total + 1, number);
        total += count;
    }
    EXPECT_EQ(5000u, total);
}

// Follows a redirect as a client would: the process manager of Packer names another process and an
// item path, and the client then connects there and sends that item path with its request.
TEST_F(Loopback, RedirectedResolutionLeadsToTheOtherProcesssItemBrowser)
{
    auto packer = Connect(L"PLANT-NORTH", L"Packer", L"PROCESS");
    const std::wstring path = L"\\\\PLANT-NORTH\\Packer";
    ASSERT_TRUE(packer->Send(Request(16, path)));
    EXPECT_EQ(simnet::EncodeResolution(path, 0, L"PLANT-NORTH", L"ItemHost", L"ZEZIRIVADI_BROWSER", true, L"Packer"),
              packer->Next());

    auto items = Connect(L"PLANT-NORTH", L"ItemHost", L"ZEZIRIVADI_BROWSER");
    ASSERT_TRUE(items->Send(kOffer));
    EXPECT_EQ((Bytes{0xFE, 0x01, 0x02}), items->Next());
    const std::wstring itemPath = L"Packer";
    // The path still names Packer although ItemHost is asked; the item path is the one the
    // resolution handed out.
    ASSERT_TRUE(items->Send(Request(14, path, &itemPath)));
    const Bytes list = items->Next();
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(19, list[0]);
    EXPECT_EQ(3, CountOf(list, 1 + path.size() + 1));
    const auto logged = services_->ItemBrowser(L"PLANT-NORTH", L"ItemHost").Requests().Snapshot();
    // The version offer is logged too, so it is entry 0 and the browse request is entry 1.
    ASSERT_EQ(2u, logged.size());
    EXPECT_EQ(itemPath, logged[1].itemPath);
}

TEST_F(Loopback, ClassAdsAdvertisesAsToldAndAsks)
{
    auto client = Connect(L"CONTROL-ROOM", L"VeltoClassifieds", L"CLASSADS");
    ASSERT_TRUE(client->Send({0xFD, 0x04, 0x01, 0x02, 0x03, 0x04}));
    EXPECT_EQ((Bytes{0xFE, 0x01, 0x02}), client->Next());
    ASSERT_TRUE(client->Send({0x08}));
    const Bytes full = client->Next();
    ASSERT_FALSE(full.empty());
    EXPECT_EQ(0x87, full[0]);

    simnet::Advertisement only;
    only.name = L"X";
    only.flags = 2;
    // Changed while the client is connected: the next request must be answered from the new list,
    // without another version exchange.
    services_->ClassAds().SetAdvertised({only});
    ASSERT_TRUE(client->Send({0x06}));
    // The entry length 7 covers the name (3 bytes) and the flags (4 bytes) but not the length word
    // itself.
    EXPECT_EQ((Bytes{0x87, 0x07, 0x00, 0x00, 0x00, 0x08, 'X', 0x00, 0x02, 0x00, 0x00, 0x00}), client->Next());

    // The return value is the number of connections asked. The client then receives 0x8F without
    // having sent anything.
    EXPECT_EQ(1u, services_->ClassAds().AskForRequest());
    EXPECT_EQ((Bytes{0x8F}), client->Next());
}

// Dropping connections must not stop the service or reset its settings: the second client reaches
// it again and sees the version choice made before the drop.
TEST_F(Loopback, ServiceAnswersAfreshAfterItsConnectionsWereDropped)
{
    auto client = Connect(L"PLANT-SOUTH", L"K\u00FChlung", L"PROCESS");
    ASSERT_TRUE(client->Send(kOffer));
    EXPECT_EQ((Bytes{0xFE, 0x01, 0x02}), client->Next());
    // Set before the drop so that only the new connection can show it; the first client has
    // already been given version 2.
    services_->Process(L"PLANT-SOUTH", L"K\u00FChlung").SetVersionChoice(1);
    services_->Service(L"PLANT-SOUTH", L"K\u00FChlung", L"PROCESS").DropConnections();
    EXPECT_TRUE(client->Ended());

    auto again = Connect(L"PLANT-SOUTH", L"K\u00FChlung", L"PROCESS");
    ASSERT_TRUE(again->Send(kOffer));
    EXPECT_EQ((Bytes{0xFE, 0x01, 0x01}), again->Next());
    const std::wstring path = L"\\\\PLANT-SOUTH\\K\u00FChlung\\\u0401\u043C\u043A\u043E\u0441\u0442\u0438";
    ASSERT_TRUE(again->Send(Request(12, path)));
    const Bytes list = again->Next();
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(0x02, list.at(1) & 0x02) << "the echoed path is UTF-16";
    // The path has 29 characters, so 58 bytes in UTF-16. Its length header takes two bytes here
    // instead of one, and the terminator two, which makes pathSize 62 and puts the count at offset
    // 67.
    EXPECT_EQ(3, CountOf(list, 2 + 2 * path.size() + 2));
}

// The offer and its answer come first so that the connection is fully established on the service's
// side before the node stops.
TEST_F(Loopback, StoppingTheNodeEndsTheConnection)
{
    auto client = Connect(L"PLANT-NORTH", L"Big", L"PROCESS");
    ASSERT_TRUE(client->Send(kOffer));
    EXPECT_EQ((Bytes{0xFE, 0x01, 0x01}), client->Next());
    node_.Stop();
    EXPECT_TRUE(client->Ended());
    // The service object can still be queried after the node has stopped, and it must no longer
    // list the ended connection.
    EXPECT_EQ(0u, services_->Process(L"PLANT-NORTH", L"Big").ConnectionCount());
}

// The fault controls that velto-node reads from its input, against the same node.
class NodeCommandsTest : public Loopback {
protected:
    // Each line gets a new NodeCommands, so a fault that outlasts its command, such as "cut on",
    // has to be held by the node or its services and not by the interpreter.
    std::string Run(const std::string& line)
    {
        simnet::NodeCommands commands(node_, *services_);
        return commands.Execute(line);
    }
};

TEST_F(NodeCommandsTest, AnswersOkOrAnErrorNamingTheFault)
{
    const struct {
        const char* line;
        const char* reply;  // the reply begins with this
    } cases[] = {
        {"", ""},
        {"# a comment", ""},
        {"help", "ok commands:"},
        {"bogus", "error: unknown command 'bogus'"},
        {"silent CONTROL-ROOM Mixer PROCESS maybe", "error: expected on or off"},
        {"silent CONTROL-ROOM Mixer", "error: 'silent' takes 4 words"},
        {"slow CONTROL-ROOM Mixer PROCESS -5", "error: expected a number"},
        {"stop service NOWHERE Mixer PROCESS", "error: "},
        {"stop service CONTROL-ROOM Mixer NOSUCH", "error: "},
        {"stop planet X", "error: 'stop' takes machine, directory or service"},
        {"notice CONTROL-ROOM Mixer PROCESS 22 \\\\x", "error: a change notice is 21 or 23"},
        {"notice CONTROL-ROOM Mixer CLASSADS 21 \\\\x", "error: change notices come from"},
        {"slow control-room mixer process 0", "ok slow 0"},
        {"refuse CONTROL-ROOM Mixer PROCESS off\r", "ok refuse off"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string reply = Run(c.line);
        // rfind with position 0 can match only at the start, so this tests for a prefix and the
        // table need not hold whole messages.
        EXPECT_EQ(0u, reply.rfind(c.reply, 0)) << reply;
        // An empty prefix matches any reply, so lines that should give no answer need this second
        // check.
        if (*c.reply == '\0') {
            EXPECT_TRUE(reply.empty());
        }
    }
    // The quit request is kept in the NodeCommands object itself, so one instance must serve all
    // three checks; Run() would lose it.
    simnet::NodeCommands commands(node_, *services_);
    EXPECT_FALSE(commands.QuitRequested());
    EXPECT_EQ("ok quit", commands.Execute("quit"));
    EXPECT_TRUE(commands.QuitRequested());
}

TEST_F(NodeCommandsTest, StopAndStartAServiceAndAMachine)
{
    simnet::SimService& mixer = services_->Service(L"CONTROL-ROOM", L"Mixer", L"PROCESS");
    auto client = Connect(L"CONTROL-ROOM", L"Mixer", L"PROCESS");
    EXPECT_EQ("ok stop service", Run("stop service CONTROL-ROOM Mixer PROCESS"));
    EXPECT_FALSE(mixer.Running());
    EXPECT_TRUE(client->Ended());
    EXPECT_EQ("ok start service", Run("start service CONTROL-ROOM Mixer PROCESS"));
    EXPECT_TRUE(mixer.Running());
    // Only the handshake matters here: Connect() checks the welcome itself, and the client is
    // dropped at once.
    Connect(L"CONTROL-ROOM", L"Mixer", L"PROCESS");

    simnet::SimMachine& south = services_->Machine(L"PLANT-SOUTH");
    EXPECT_EQ("ok stop machine", Run("stop machine plant-south"));
    EXPECT_FALSE(south.Running());
    EXPECT_EQ("ok start machine", Run("start machine PLANT-SOUTH"));
    EXPECT_TRUE(south.Running());
    // Stopping the directory alone is also expected to make the machine report that it is not
    // running.
    EXPECT_EQ("ok stop directory", Run("stop directory PLANT-SOUTH"));
    EXPECT_FALSE(south.Running());
    EXPECT_EQ("ok start directory", Run("start directory PLANT-SOUTH"));
    EXPECT_TRUE(south.Running());
}

// The faults share one node and one service, so each must be undone or finished before the next
// client connects to Mixer.
TEST_F(NodeCommandsTest, FaultsReachTheConnectedClient)
{
    // cut: the version choice arrives half-framed and the connection ends.
    {
        auto client = Connect(L"CONTROL-ROOM", L"Mixer", L"PROCESS");
        EXPECT_EQ("ok cut on", Run("cut CONTROL-ROOM Mixer PROCESS on"));
        ASSERT_TRUE(client->Send(kOffer));
        // Half a frame never becomes a message, so the receive finishes with the connection's end
        // and not with a version choice.
        EXPECT_TRUE(client->Ended());
        EXPECT_EQ("ok cut off", Run("cut CONTROL-ROOM Mixer PROCESS off"));
    }
    auto client = Connect(L"CONTROL-ROOM", L"Mixer", L"PROCESS");
    ASSERT_TRUE(client->Send(kOffer));
    EXPECT_EQ((Bytes{0xFE, 0x01, 0x02}), client->Next());

    const std::string counters = Run("counters");
    // The 2 is one from each client so far, the cut one included, so it is a running total and not
    // the number now open. The leading space keeps the name from matching the tail of a longer
    // one.
    EXPECT_NE(std::string::npos, counters.find(" CONTROL-ROOM/Mixer/PROCESS=2")) << counters;

    const std::wstring path = L"\\\\CONTROL-ROOM\\Mixer";
    EXPECT_EQ("ok notice 1", Run("notice CONTROL-ROOM Mixer PROCESS 21 \\\\CONTROL-ROOM\\Mixer"));
    EXPECT_EQ(simnet::EncodeChangeNotice(21, path), client->Next());

    EXPECT_EQ("ok garbage 1", Run("garbage CONTROL-ROOM Mixer PROCESS"));
    EXPECT_TRUE(client->Ended()) << "bytes that begin no frame end the client's framing";

    // The service counts a connection only after its welcome: an answer shows it counted.
    auto other = Connect(L"CONTROL-ROOM", L"Mixer", L"PROCESS");
    ASSERT_TRUE(other->Send(kOffer));
    EXPECT_EQ((Bytes{0xFE, 0x01, 0x02}), other->Next());
    EXPECT_EQ("ok drop", Run("drop CONTROL-ROOM Mixer PROCESS"));
    EXPECT_TRUE(other->Ended());
}

namespace {

// Returns the first listing whose process name and path match exactly, case included; the machine
// is not compared. Throws when there is none, which fails the calling test.
const simnet::Listing& DefaultListing(const wchar_t* process, const std::wstring& path)
{
    // Static, so the plant is built once and the returned reference stays valid after the call. It
    // is separate from the plant installed in the node, so commands cannot alter it.
    static const simnet::Plant plant = simnet::DefaultPlant();
    for (const simnet::PlantMachine& m : plant.machines)
        for (const simnet::PlantProcess& p : m.processes)
            for (const simnet::Listing& l : p.listings)
                if (p.name == process && l.path == path)
                    return l;
    throw std::out_of_range("no such listing in the default plant");
}

}  // namespace

// Each change reaches a connected client as the notice, and the next request gets exactly the
// listing as changed (compared with what the encoder makes of the expected records).
TEST_F(NodeCommandsTest, ListingChangesAreAnsweredAndAnnounced)
{
    const std::wstring path = L"\\\\CONTROL-ROOM\\Mixer";
    // A copy, changed below in step with the commands; the shared default plant must stay as it is
    // because other tests compare against it.
    simnet::Listing expected = DefaultListing(L"Mixer", path);
    auto client = Connect(L"CONTROL-ROOM", L"Mixer", L"PROCESS");
    ASSERT_TRUE(client->Send(kOffer));
    EXPECT_EQ((Bytes{0xFE, 0x01, 0x02}), client->Next());
    // Returns whatever message comes next, so a pending notice must be read before this is called
    // or it would be taken for the listing.
    auto listed = [&] {
        EXPECT_TRUE(client->Send(Request(12, path)));
        return client->Next();
    };
    const Bytes notice = simnet::EncodeChangeNotice(21, path);

    // The default 17 records become 18. A value with a space needs quotes, and a doubled quote
    // inside them stands for one, so the text is stored as say "hi".
    EXPECT_EQ("ok added \\\\CONTROL-ROOM\\Mixer\\New Tag to \\\\CONTROL-ROOM\\Mixer (18 records) notice 1",
              Run("add record CONTROL-ROOM Mixer PROCESS \\\\CONTROL-ROOM\\Mixer "
                  "name=\"\\\\CONTROL-ROOM\\Mixer\\New Tag\" type=4 text=\"say \"\"hi\"\"\""));
    EXPECT_EQ(notice, client->Next());
    simnet::PlantRecord added;
    // The mask names just the three fields given in the command.
    added.fieldMask = simnet::kFieldName | simnet::kFieldType | simnet::kFieldText;
    added.name = L"\\\\CONTROL-ROOM\\Mixer\\New Tag";
    added.type = 4;
    added.text = L"say \"hi\"";
    expected.records.push_back(added);
    EXPECT_EQ(simnet::EncodeRecordLists(17, path, 0, expected.records, 2, 0).at(0), listed());

    // Only the named fields change; a name below the listing's path finds the record too.
    EXPECT_EQ("ok changed \\\\CONTROL-ROOM\\Mixer\\New Tag in \\\\CONTROL-ROOM\\Mixer: number text notice 1",
              Run("change record control-room mixer process \\\\CONTROL-ROOM\\Mixer \"new tag\" number=7 text=x"));
    EXPECT_EQ(notice, client->Next());
    // The record had no number until now, so its bit is added; text was already present and only
    // its value changes.
    expected.records.back().fieldMask |= simnet::kFieldNumber;
    expected.records.back().number = 7;
    expected.records.back().text = L"x";
    EXPECT_EQ(simnet::EncodeRecordLists(17, path, 0, expected.records, 2, 0).at(0), listed());

    // quiet: the next message the client gets is the reply, not a notice.
    EXPECT_EQ(
        0u, Run("remove record CONTROL-ROOM Mixer PROCESS \\\\CONTROL-ROOM\\Mixer "
                "\\\\CONTROL-ROOM\\Mixer\\Tanks quiet")
                .rfind("ok removed \\\\CONTROL-ROOM\\Mixer\\Tanks from \\\\CONTROL-ROOM\\Mixer (17 records) quiet", 0));
    // Leaves the loop right after erasing, as the iterator is no longer valid then.
    for (auto it = expected.records.begin(); it != expected.records.end(); ++it) {
        if (it->name == L"\\\\CONTROL-ROOM\\Mixer\\Tanks") {
            expected.records.erase(it);
            break;
        }
    }
    // Makes sure the loop above really found Tanks: 18 records less one. Otherwise the comparison
    // below would fail for a less obvious reason.
    ASSERT_EQ(17u, expected.records.size());
    EXPECT_EQ(simnet::EncodeRecordLists(17, path, 0, expected.records, 2, 0).at(0), listed());

    EXPECT_EQ("ok set \\\\CONTROL-ROOM\\Mixer status 0x80004005 notice 1",
              Run("set listing CONTROL-ROOM Mixer PROCESS \\\\CONTROL-ROOM\\Mixer status=0x80004005"));
    EXPECT_EQ(notice, client->Next());
    // With a failure status the reply is expected to carry no records. The value does not fit a
    // positive int32, so the cast gives the negative number with the same 32 bits.
    EXPECT_EQ(simnet::EncodeRecordLists(17, path, static_cast<std::int32_t>(0x80004005), {}, 2, 0).at(0), listed());

    // An item browser's listing that did not exist is created, answered with 19, and announced
    // with 23 (to nobody here).
    const std::wstring fresh = L"\\\\CONTROL-ROOM\\Mixer\\Fresh";
    EXPECT_EQ("ok added \\\\CONTROL-ROOM\\Mixer\\Fresh\\A to \\\\CONTROL-ROOM\\Mixer\\Fresh (1 records) notice 0",
              Run("add record CONTROL-ROOM Mixer ZEZIRIVADI_BROWSER \\\\CONTROL-ROOM\\Mixer\\Fresh "
                  "name=\\\\CONTROL-ROOM\\Mixer\\Fresh\\A type=5"));
    // The client is connected to the process manager, not to the item browser, so the new listing
    // is checked in the service's store instead of over the wire.
    const auto created = services_->ItemBrowser(L"CONTROL-ROOM", L"Mixer").Listings().Find(fresh);
    ASSERT_NE(nullptr, created);
    EXPECT_EQ(19, created->replyType);
    ASSERT_EQ(1u, created->records.size());
    EXPECT_EQ(5, created->records[0].type);
}

// All lines run against the same node, and the listing is compared after each one, so a change
// that slips through is reported at the line that caused it.
TEST_F(NodeCommandsTest, BadListingCommandsChangeNothing)
{
    const std::wstring path = L"\\\\CONTROL-ROOM\\Mixer";
    // The cases cover unknown targets, unknown or missing fields, values out of range and an
    // unclosed quote. The line with number=1 before colour=red shows that a command is refused as
    // a whole: its valid part must not be applied.
    const char* cases[] = {
        "add record NOWHERE Mixer PROCESS \\\\CONTROL-ROOM\\Mixer name=x",
        "add record CONTROL-ROOM Nobody PROCESS \\\\CONTROL-ROOM\\Mixer name=x",
        "add record CONTROL-ROOM VeltoClassifieds CLASSADS \\\\CONTROL-ROOM\\Mixer name=x",
        "add record CONTROL-ROOM Mixer PROCESS \\\\CONTROL-ROOM\\Mixer name=x colour=red",
        "add record CONTROL-ROOM Mixer PROCESS \\\\CONTROL-ROOM\\Mixer name=x type=70000",
        "add record CONTROL-ROOM Mixer PROCESS \\\\CONTROL-ROOM\\Mixer",
        "add listing CONTROL-ROOM Mixer PROCESS \\\\CONTROL-ROOM\\Mixer name=x",
        "remove record CONTROL-ROOM Mixer PROCESS \\\\CONTROL-ROOM\\Mixer \\\\CONTROL-ROOM\\Mixer\\Nothing",
        "remove record CONTROL-ROOM Mixer PROCESS \\\\CONTROL-ROOM\\Nowhere \\\\CONTROL-ROOM\\Mixer\\Tanks",
        "change record CONTROL-ROOM Mixer PROCESS \\\\CONTROL-ROOM\\Mixer Tanks number=1 colour=red",
        "change record CONTROL-ROOM Mixer PROCESS \\\\CONTROL-ROOM\\Mixer Tanks",
        "set listing CONTROL-ROOM Mixer PROCESS \\\\CONTROL-ROOM\\Mixer status=soon",
        "set listing CONTROL-ROOM Mixer PROCESS \\\\CONTROL-ROOM\\Mixer chunk=3",
        "set listing CONTROL-ROOM Mixer PROCESS \\\\CONTROL-ROOM\\Elsewhere status=1",
        "set record CONTROL-ROOM Mixer PROCESS \\\\CONTROL-ROOM\\Mixer status=1",
        "add record CONTROL-ROOM Mixer PROCESS \"\\\\CONTROL-ROOM\\Mixer name=x",
    };
    const simnet::Listing& before = DefaultListing(L"Mixer", path);
    for (const char* line : cases) {
        SCOPED_TRACE(line);
        const std::string reply = Run(line);
        EXPECT_EQ(0u, reply.rfind("error: ", 0)) << reply;
        const auto now = services_->Process(L"CONTROL-ROOM", L"Mixer").Listings().Find(path);
        ASSERT_NE(nullptr, now);
        // Encoding both sides compares status and all encoded record fields at once, without a
        // comparison operator for listings.
        EXPECT_EQ(simnet::EncodeRecordLists(17, path, before.status, before.records, 2, 0),
                  simnet::EncodeRecordLists(17, path, now->status, now->records, 2, 0));
    }
    // Adding a record may create a listing, but setting the status of an unknown one must not
    // leave an empty listing behind.
    EXPECT_EQ(nullptr, services_->Process(L"CONTROL-ROOM", L"Mixer").Listings().Find(L"\\\\CONTROL-ROOM\\Elsewhere"));
}
