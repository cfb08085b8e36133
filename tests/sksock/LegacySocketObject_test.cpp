// SKSOCK.dll's own socket objects (LegacySocketObject), used through the exported interface as
// skbrow.dll uses it, against the simulated network.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/transport/wire/Frame.h"
#include "tests/sksock/TestNetwork.h"
#include "tests/sksock/TestReceiver.h"
#include "tests/support/EchoHandler.h"

namespace sksocktest {
namespace {

using qv::veltoXT::compat::IVeltoClientSocket;
using qv::veltoXT::compat::IVeltoClientSocketNoBlock;

constexpr int32_t kNotFound = static_cast<int32_t>(0x8ABC700Au);
constexpr int32_t kProtocolError = static_cast<int32_t>(0x8ABC7014u);
constexpr int32_t kTimeout = static_cast<int32_t>(0x800705B4u);
constexpr int32_t kPeerClosed = static_cast<int32_t>(0x800704CAu);
constexpr int32_t kRefused = static_cast<int32_t>(0x8007274Du);
constexpr int32_t kNotConnected = static_cast<int32_t>(0x80072749u);

Bytes Text(const char* s) { return Bytes(s, s + std::strlen(s)); }

class LegacySocketObjectTest : public NetworkTest {
protected:
    IVeltoClientSocketNoBlock* Open(const wchar_t* machine = L"PLANT01", const wchar_t* process = L"Echoer",
                                    const wchar_t* service = L"ECHO")
    {
        IVeltoClientSocketNoBlock* socket = nullptr;
        EXPECT_EQ(NewVeltoClientSocketNoBlock(nullptr, machine, process, service, receiver_.get(), &socket), 0);
        return socket;
    }
    // Closes and releases the socket and waits until the library let the receiver go; after
    // that no callback can begin.
    void Finish(IVeltoClientSocket* socket)
    {
        socket->Close();
        socket->Release();
        ASSERT_TRUE(receiver_->WaitForCount(1));
    }
    bool Lost(int32_t* code) { return receiver_->WaitForEvent(qv::veltoXT::compat::kVeltoEventLost, code); }

    std::unique_ptr<TestReceiver> receiver_ = std::make_unique<TestReceiver>();
};

TEST_F(LegacySocketObjectTest, FindsTheServiceConnectsAndExchangesMessages)
{
    IVeltoClientSocket* socket = nullptr;
    // Names are compared ignoring case.
    ASSERT_EQ(NewVeltoClientSocket(nullptr, L"plant01", L"ECHOER", L"echo", receiver_.get(), &socket), 0);
    ASSERT_NE(socket, nullptr);
    ASSERT_TRUE(receiver_->WaitForEvent(qv::veltoXT::compat::kVeltoEventConnected));
    EXPECT_EQ(receiver_->Events(), (std::vector<std::pair<int32_t, int32_t>>{{1, 0}, {2, 0}, {3, 0}, {4, 0}}));

    Bytes hello = Text("hello, plant");
    EXPECT_EQ(socket->Send(hello.data(), static_cast<uint32_t>(hello.size()), 0xFFFFFFFFu), 0);
    EXPECT_EQ(socket->Send(nullptr, 0, 1000), 0);  // an empty message is a message too
    ASSERT_TRUE(receiver_->WaitForMessages(2));
    EXPECT_EQ(receiver_->Messages()[0], hello);
    EXPECT_TRUE(receiver_->Messages()[1].empty());
    EXPECT_FALSE(receiver_->CalledOn(std::this_thread::get_id()));

    qv::vks::SharedBuffer value;
    ASSERT_TRUE(socket->GetProperty(L"PEER_UDP_PORT", value));
    ASSERT_EQ(value.size(), 2u);
    uint16_t port;
    std::memcpy(&port, value.data(), 2);
    EXPECT_EQ(port, Echo().Port());
    const Bytes loopback = {127, 0, 0, 1};
    for (const wchar_t* name : {L"PEER_IP_ADDRESS", L"HOST_IP_ADDRESS"}) {
        ASSERT_TRUE(socket->GetProperty(name, value)) << name;
        EXPECT_EQ(Bytes(value.data(), value.data() + value.size()), loopback) << name;
    }
    ASSERT_TRUE(socket->GetProperty(L"HOST_UDP_PORT", value));
    std::memcpy(&port, value.data(), 2);
    EXPECT_NE(port, 0);
    EXPECT_NE(port, Echo().Port());
    EXPECT_FALSE(socket->GetProperty(L"PEER_NAME", value));

    void* noBlock = nullptr;
    EXPECT_EQ(socket->QueryInterface(qv::veltoXT::compat::IID_IVeltoClientSocketNoBlock, &noBlock), E_NOINTERFACE);
    Finish(socket);
    for (const auto& e : receiver_->Events())
        EXPECT_NE(e.first, 5) << "a socket its user closed reports no loss";
}

TEST_F(LegacySocketObjectTest, NonBlockingSendsArriveInOrderAndFlushEmptiesTheQueue)
{
    IVeltoClientSocketNoBlock* socket = Open();
    ASSERT_NE(socket, nullptr);
    // Queued before the connection is up: they wait for it.
    std::vector<Bytes> sent;
    for (int i = 0; i < 50; ++i) {
        Bytes m(static_cast<std::size_t>(i % 7 == 0 ? 0 : i * 997 % 70000), static_cast<std::uint8_t>(i));
        sent.push_back(m);
        EXPECT_EQ(socket->SendNoBlock(qv::vks::SharedBuffer(m.data(), m.size())), 0);
    }
    socket->Flush();
    uint32_t pending = 1;
    EXPECT_EQ(socket->GetPendingBytes(pending), 0);
    EXPECT_EQ(pending, 0u);
    ASSERT_TRUE(receiver_->WaitForMessages(sent.size()));
    EXPECT_EQ(receiver_->Messages(), sent);

    void* again = nullptr;
    ASSERT_EQ(socket->QueryInterface(qv::veltoXT::compat::IID_IVeltoClientSocketNoBlock, &again), S_OK);
    static_cast<IUnknown*>(again)->Release();
    Finish(socket);
}

// Messages of every size around the loop's receive and the reader's kept block arrive whole and in
// order, back to back in the stream; a receiver that keeps each message's buffer finds every one
// still as it arrived after all the later ones came in.
TEST_F(LegacySocketObjectTest, MessagesOfAnySizeArriveWholeAndKeptBuffersStayAsTheyArrived)
{
    constexpr std::size_t kBlock = 256u * 1024u;
    const std::size_t sizes[] = {kBlock + 1,      3,  4091,   4096,       4097,
                                 kBlock - 1,      10, kBlock, kBlock + 5, 2 * kBlock,
                                 5 * 1024 * 1024, 0,  70000,  kBlock + 1};
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "buffers kept" : "buffers not kept");
        receiver_ = std::make_unique<TestReceiver>();
        if (keep)
            receiver_->KeepBuffers();
        IVeltoClientSocketNoBlock* socket = Open();
        ASSERT_NE(socket, nullptr);
        std::vector<Bytes> sent;
        for (const std::size_t size : sizes) {
            Bytes m(size);
            for (std::size_t i = 0; i < size; ++i)
                m[i] = static_cast<std::uint8_t>(i * 13 + sent.size() * 101);
            sent.push_back(m);
            ASSERT_EQ(socket->SendNoBlock(qv::vks::SharedBuffer(m.data(), m.size())), 0);
        }
        ASSERT_TRUE(receiver_->WaitForMessages(sent.size()));
        const auto got = receiver_->Messages();
        ASSERT_EQ(got.size(), sent.size());
        for (std::size_t i = 0; i < sent.size(); ++i)
            EXPECT_TRUE(got[i] == sent[i]) << "message " << i << " of " << sizes[i] << " bytes";
        if (keep) {
            const auto kept = receiver_->KeptBuffers();
            ASSERT_EQ(kept.size(), sent.size());
            for (std::size_t i = 0; i < sent.size(); ++i)
                EXPECT_TRUE(kept[i] == sent[i]) << "kept buffer " << i << " of " << sizes[i] << " bytes";
        }
        Finish(socket);
    }
}

// A large message's buffer goes to the receiver with it and is not the connection's to reuse:
// the small messages after it come in blocks of their own size, so that the connection, idle
// after them, holds no block of the large one's size, whether or not the receiver kept it.
TEST_F(LegacySocketObjectTest, TheMessagesAfterALargeOneComeInSmallBlocks)
{
    constexpr std::size_t kLarge = 8u * 1024u * 1024u;
    constexpr std::uint32_t kSmallBlock = 64u * 1024u;
    receiver_->KeepBuffers(kSmallBlock);  // the small messages only
    IVeltoClientSocketNoBlock* socket = Open();
    ASSERT_NE(socket, nullptr);
    Bytes large(kLarge);
    for (std::size_t i = 0; i < kLarge; ++i)
        large[i] = static_cast<std::uint8_t>(i * 7);
    const Bytes small = Text("after");
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(socket->SendNoBlock(qv::vks::SharedBuffer(large.data(), large.size())), 0);
        ASSERT_EQ(socket->SendNoBlock(qv::vks::SharedBuffer(small.data(), small.size())), 0);
    }
    ASSERT_TRUE(receiver_->WaitForMessages(4));
    const auto got = receiver_->Messages();
    EXPECT_TRUE(got[0] == large && got[2] == large);
    EXPECT_TRUE(got[1] == small && got[3] == small);
    for (const std::uint32_t capacity : receiver_->KeptCapacities())
        EXPECT_LE(capacity, kSmallBlock);
    Finish(socket);
}

// Blocking sends write on the caller's thread only when nothing is queued before them: mixed
// with non-blocking sends, from one thread and from several at once, every message arrives in
// the order its thread sent it. Large non-blocking messages keep the queue busy, so blocking
// sends meet both an empty and a full queue.
TEST_F(LegacySocketObjectTest, BlockingAndNonBlockingSendsKeepTheirOrder)
{
    IVeltoClientSocketNoBlock* socket = Open();
    ASSERT_NE(socket, nullptr);
    ASSERT_TRUE(receiver_->WaitForEvent(qv::veltoXT::compat::kVeltoEventConnected));
    // A message: sender, index and a fill whose size says which kind of send it was.
    auto message = [](std::uint8_t sender, int i, bool blocking) {
        Bytes m(blocking ? 40 : 300000 + static_cast<std::size_t>(i) * 1000, static_cast<std::uint8_t>(i));
        m[0] = sender;
        m[1] = static_cast<std::uint8_t>(i);
        return m;
    };
    auto send = [&](std::uint8_t sender, int count) {
        for (int i = 0; i < count; ++i) {
            const bool blocking = (i % 3) != 0;
            const Bytes m = message(sender, i, blocking);
            const int32_t code = blocking ? socket->Send(m.data(), static_cast<uint32_t>(m.size()), 10000)
                                          : socket->SendNoBlock(qv::vks::SharedBuffer(m.data(), m.size()));
            EXPECT_EQ(code, 0) << int(sender) << "/" << i;
        }
    };

    send(0, 30);
    ASSERT_TRUE(receiver_->WaitForMessages(30));
    std::vector<Bytes> expected;
    for (int i = 0; i < 30; ++i)
        expected.push_back(message(0, i, (i % 3) != 0));
    EXPECT_EQ(receiver_->Messages(), expected);

    std::vector<std::thread> threads;
    for (std::uint8_t t = 1; t <= 4; ++t)
        threads.emplace_back(send, t, 30);
    for (std::thread& t : threads)
        t.join();
    ASSERT_TRUE(receiver_->WaitForMessages(30 + 4 * 30));
    int next[5] = {30, 0, 0, 0, 0};
    const std::vector<Bytes> got = receiver_->Messages();
    for (std::size_t k = 30; k < got.size(); ++k) {
        const std::uint8_t sender = got[k][0];
        ASSERT_TRUE(sender >= 1 && sender <= 4);
        EXPECT_EQ(got[k], message(sender, next[sender], (next[sender] % 3) != 0)) << "message " << k;
        ++next[sender];
    }
    Finish(socket);
}

TEST_F(LegacySocketObjectTest, ReportsTheLossOfAnEstablishedConnection)
{
    struct Case {
        const char* name;
        std::function<void(LegacySocketObjectTest&)> cut;
    } cases[] = {
        {"node stops", [](LegacySocketObjectTest& t) { t.node_.Stop(); }},
        {"machine stops", [](LegacySocketObjectTest& t) { t.node_.Machine("PLANT01").Stop(); }},
        {"service stops", [](LegacySocketObjectTest& t) { t.Echo().Stop(); }},
        {"service drops its connections", [](LegacySocketObjectTest& t) { t.Echo().DropConnections(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        node_.Start();
        WriteMap();
        IVeltoClientSocketNoBlock* socket = Open();
        ASSERT_NE(socket, nullptr);
        ASSERT_TRUE(receiver_->WaitForEvent(qv::veltoXT::compat::kVeltoEventConnected));
        ASSERT_TRUE(Echo().WaitForConnections(1, kWaitLimit));
        c.cut(*this);
        int32_t code = 0;
        ASSERT_TRUE(Lost(&code));
        EXPECT_EQ(code, kPeerClosed);
        Bytes late = Text("late");
        EXPECT_EQ(socket->Send(late.data(), 4, 1000), kNotConnected);
        EXPECT_EQ(socket->SendNoBlock(qv::vks::SharedBuffer(late.data(), 4)), kNotConnected);
        Finish(socket);
        EXPECT_EQ(receiver_->Events().back(), std::make_pair(5, kPeerClosed));
        receiver_->~TestReceiver();
        new (receiver_.get()) TestReceiver();
    }
}

TEST_F(LegacySocketObjectTest, FailsWithoutConnectingWhenTheServiceCannotBeReached)
{
    struct Case {
        const char* name;
        const wchar_t* machine;
        const wchar_t* process;
        const wchar_t* service;
        std::function<void(LegacySocketObjectTest&)> arrange;
        int32_t code;  // 0: any failure
    } cases[] = {
        {"machine not in the map", L"PLANT09", L"Echoer", L"ECHO", nullptr, kNotFound},
        {"service not offered", L"PLANT01", L"Echoer", L"PROCESS", nullptr, kNotFound},
        {"service offered over protocol 2 only", L"PLANT01", L"Mixer", L"ALARMS", nullptr, kNotFound},
        {"machine stopped", L"PLANT02", L"ProcMan", L"PROCESS",
         [](LegacySocketObjectTest& t) { t.node_.Machine("PLANT02").Stop(); }, kRefused},
        {"directory silent", L"PLANT02", L"ProcMan", L"PROCESS",
         [](LegacySocketObjectTest& t) {
             t.ShortTimeout();
             t.node_.Machine("PLANT02").Directory().SetSilent(true);
         },
         kTimeout},
        {"service refuses", L"PLANT01", L"Echoer", L"ECHO", [](LegacySocketObjectTest& t) { t.Echo().SetRefuse(true); },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        node_.Start();
        WriteMap();
        if (c.arrange)
            c.arrange(*this);
        IVeltoClientSocketNoBlock* socket = Open(c.machine, c.process, c.service);
        ASSERT_NE(socket, nullptr);
        int32_t code = 0;
        ASSERT_TRUE(Lost(&code));
        if (c.code != 0) {
            EXPECT_EQ(code, c.code);
        }
        EXPECT_LT(code, 0);
        for (const auto& e : receiver_->Events())
            EXPECT_NE(e.first, 4);
        Finish(socket);
        receiver_->~TestReceiver();
        new (receiver_.get()) TestReceiver();
    }
}

// Names are equal when they differ only in case, character by character, whatever the locale:
// the library and the service that reads the hello agree on it, so a name the library finds is
// one the service accepts. A linguistic comparison would find "STRASSE" for "Stra\u00DFe" and
// ignore the hyphen, and then the service would refuse the hello.
TEST_F(LegacySocketObjectTest, NamesMatchCharacterByCharacterIgnoringCase)
{
    simnet::SimServiceSpec spec;
    spec.process = "Line7-K\xC3\xBChlung";  // U+00FC
    spec.service = "Stra\xC3\x9F"
                   "e";  // U+00DF
    node_.Machine("PLANT01").AddService(spec, std::make_shared<skbrow_test::EchoHandler>());
    const struct {
        const wchar_t* process;
        const wchar_t* service;
        bool found;
    } cases[] = {
        {L"LINE7-K\u00DCHLUNG", L"STRA\u00DFE", true},
        {L"line7-k\u00FChlung", L"stra\u00DFe", true},
        {L"Line7-K\u00FChlung", L"STRASSE", false},
        {L"Line7K\u00FChlung", L"Stra\u00DFe", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::wstring(c.process) + L" " + c.service);
        IVeltoClientSocketNoBlock* socket = Open(L"PLANT01", c.process, c.service);
        ASSERT_NE(socket, nullptr);
        if (c.found) {
            EXPECT_TRUE(receiver_->WaitForEvent(qv::veltoXT::compat::kVeltoEventConnected));
        } else {
            int32_t code = 0;
            ASSERT_TRUE(Lost(&code));
            EXPECT_EQ(code, kNotFound);
        }
        Finish(socket);
        receiver_->~TestReceiver();
        new (receiver_.get()) TestReceiver();
    }
}

TEST_F(LegacySocketObjectTest, RejectsBadArguments)
{
    IVeltoClientSocket* socket = reinterpret_cast<IVeltoClientSocket*>(static_cast<uintptr_t>(1));
    EXPECT_EQ(NewVeltoClientSocket(nullptr, L"PLANT01", L"Echoer", L"ECHO", nullptr, &socket), E_POINTER);
    EXPECT_EQ(socket, nullptr);
    socket = reinterpret_cast<IVeltoClientSocket*>(static_cast<uintptr_t>(1));
    EXPECT_EQ(NewVeltoClientSocket(nullptr, nullptr, L"Echoer", L"ECHO", receiver_.get(), &socket), E_INVALIDARG);
    EXPECT_EQ(socket, nullptr);
    EXPECT_EQ(NewVeltoClientSocket(nullptr, L"PLANT01", L"Echoer", L"ECHO", receiver_.get(), nullptr), E_POINTER);
    EXPECT_EQ(receiver_->Count(), 1u);
}

TEST_F(LegacySocketObjectTest, ABlockingSendThatTimesOutIsTakenBack)
{
    // The directory never answers, so the socket never connects and the message cannot go.
    node_.Machine("PLANT01").Directory().SetSilent(true);
    IVeltoClientSocketNoBlock* socket = Open();
    ASSERT_NE(socket, nullptr);
    Bytes m = Text("waits");
    EXPECT_EQ(socket->Send(m.data(), static_cast<uint32_t>(m.size()), 20), kTimeout);
    uint32_t pending = 1;
    EXPECT_EQ(socket->GetPendingBytes(pending), 0);
    EXPECT_EQ(pending, 0u);
    Finish(socket);
}

TEST_F(LegacySocketObjectTest, APeerThatStopsReading)
{
    // Loopback buffers hold far less than the largest message, so a stalled service cannot take
    // a whole one.
    const std::size_t big = 16u * 1024u * 1024u;
    Bytes block(big, 0x5A);
    {
        SCOPED_TRACE("a blocking send that times out half written ends the connection");
        IVeltoClientSocketNoBlock* socket = Open();
        ASSERT_NE(socket, nullptr);
        ASSERT_TRUE(receiver_->WaitForEvent(qv::veltoXT::compat::kVeltoEventConnected));
        Echo().SetStalled(true);
        EXPECT_EQ(socket->Send(block.data(), static_cast<uint32_t>(block.size()), 200), kTimeout);
        int32_t code = 0;
        ASSERT_TRUE(Lost(&code));
        EXPECT_EQ(code, kTimeout);
        Finish(socket);
        Echo().SetStalled(false);
    }
    receiver_ = std::make_unique<TestReceiver>();
    {
        SCOPED_TRACE("non-blocking sends stop at the queue's limit");
        IVeltoClientSocketNoBlock* socket = Open();
        ASSERT_NE(socket, nullptr);
        ASSERT_TRUE(receiver_->WaitForEvent(qv::veltoXT::compat::kVeltoEventConnected));
        Echo().SetStalled(true);
        qv::vks::SharedBuffer message(block.data(), block.size());
        int32_t code = 0;
        for (int i = 0; i < 10 && code == 0; ++i)
            code = socket->SendNoBlock(message);
        EXPECT_EQ(code, static_cast<int32_t>(0x80072747u));
        uint32_t pending = 0;
        EXPECT_EQ(socket->GetPendingBytes(pending), 0);
        EXPECT_GT(pending, 0u);
        EXPECT_LE(pending, 64u * 1024u * 1024u);
        Finish(socket);
    }
}

TEST_F(LegacySocketObjectTest, SurvivesGarbageFromTheService)
{
    const Bytes framedGarbage = {0xFF, 0x00, 0x13, 0x37, 0xFF, 0xFF, 0xFF, 0xFF};
    struct Case {
        const char* name;
        Bytes raw;
    } cases[] = {
        {"size 0", {0x00, 0x00, 0x00, 0x00}},
        {"size beyond the limit", {0xFF, 0xFF, 0xFF, 0x7F, 0x03}},
        {"unknown kind", {0x02, 0x00, 0x00, 0x00, 0x7E, 0x00}},
        {"a second welcome", {0x01, 0x00, 0x00, 0x00, 0x02}},
        {"a hello from the service", {0x01, 0x00, 0x00, 0x00, 0x01}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IVeltoClientSocketNoBlock* socket = Open();
        ASSERT_NE(socket, nullptr);
        ASSERT_TRUE(receiver_->WaitForEvent(qv::veltoXT::compat::kVeltoEventConnected));
        ASSERT_TRUE(Echo().WaitForConnections(1, kWaitLimit));
        // A framed message with any payload is a message: delivered as it is.
        ASSERT_EQ(Echo().SendFramed(framedGarbage), 1u);
        ASSERT_TRUE(receiver_->WaitForMessages(1));
        EXPECT_EQ(receiver_->Messages()[0], framedGarbage);
        // Bytes that break the framing end the connection.
        Echo().SendRaw(c.raw);
        int32_t code = 0;
        ASSERT_TRUE(Lost(&code));
        EXPECT_EQ(code, kProtocolError);
        EXPECT_EQ(receiver_->Messages().size(), 1u);
        Finish(socket);
        // The next case's garbage must reach its own connection only.
        ASSERT_TRUE(Echo().WaitForNoConnections(kWaitLimit));
        receiver_->~TestReceiver();
        new (receiver_.get()) TestReceiver();
    }
}

TEST_F(LegacySocketObjectTest, SilentAndSlowServices)
{
    IVeltoClientSocketNoBlock* socket = Open();
    ASSERT_NE(socket, nullptr);
    ASSERT_TRUE(receiver_->WaitForEvent(qv::veltoXT::compat::kVeltoEventConnected));
    Echo().SetSilent(true);
    Bytes first = Text("unanswered");
    EXPECT_EQ(socket->Send(first.data(), static_cast<uint32_t>(first.size()), 1000), 0);
    ASSERT_TRUE(Echo().WaitForMessagesReceived(1, kWaitLimit));
    Echo().SetSilent(false);
    Echo().SetDelay(std::chrono::milliseconds(50));
    Bytes second = Text("answered late");
    EXPECT_EQ(socket->Send(second.data(), static_cast<uint32_t>(second.size()), 1000), 0);
    ASSERT_TRUE(receiver_->WaitForMessages(1));
    EXPECT_EQ(receiver_->Messages()[0], second);
    Finish(socket);
}

}  // namespace
}  // namespace sksocktest
