/*
 * Plays one service on a listening socket and speaks either of two framings, told apart by the
 * first bytes a client sends. Serve takes a connection through preamble and handshake to
 * ServeConnection, which registers it and feeds received bytes to a frame reader; Dispatch passes
 * each complete message to the handler. The behaviours a test can switch on (silence, delay, cut
 * replies, stalled reading) act along that path. mutex_ guards the connection list and the message
 * count, and changed_ wakes the threads that wait for a change in them, for a stop or for the end
 * of a stall.
 */
#include "simnet/SimService.h"

#include "platform/qvvxtcor/wire/XTHandshake.h"
#include "platform/transport/ReceiveFrame.h"
#include "platform/transport/SameName.h"
#include "platform/transport/wire/ServiceHello.h"

namespace simnet {

namespace {

using transport::wire::Frame;
using transport::wire::FrameKind;
using transport::wire::FrameReader;

using qvvxtcor::wire::XTFrame;
using qvvxtcor::wire::XTFrameReader;
using qvvxtcor::wire::XTKind;

// Applied to the preamble and then again to the hello frame, so a slow client can take up to about
// 10 seconds in all.
constexpr std::chrono::milliseconds kHandshakeLimit(5000);

// Reads until at least four bytes are in; false when the client closed or went quiet.
bool ReceivePreamble(transport::TcpSocket& socket, std::vector<std::uint8_t>& out)
{
    auto deadline = std::chrono::steady_clock::now() + kHandshakeLimit;
    std::uint8_t buffer[4096];
    while (out.size() < 4) {
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        // The cast cuts off fractions, so 0.4 ms left would become a wait of 0 and the loop would
        // spin. Adding 1 rounds it up to 1 ms.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
        int ready = socket.WaitReadable(static_cast<std::uint32_t>(left));
        if (ready < 0)
            return false;
        // A time-out is not decided here; the deadline test at the top of the loop ends the wait.
        if (ready == 0)
            continue;
        std::int32_t code = 0;
        long got = socket.Receive(buffer, sizeof buffer, code);
        if (got <= 0)
            return false;
        // One read may bring more than four bytes. The surplus is kept, and Serve feeds it to the
        // frame reader.
        out.insert(out.end(), buffer, buffer + got);
    }
    return true;
}

// What the handler sends through while replies are cut: half of each frame, then the end.
class CuttingConnection : public Connection {
public:
    explicit CuttingConnection(std::shared_ptr<NodeConnection> inner)
        : inner_(std::move(inner))
    {
    }
    bool Send(const Bytes& message) override
    {
        Bytes frame = inner_->Frame(message);
        // A frame of 20 bytes goes out as its first 10, so the client has a started message that
        // never completes when the connection ends.
        frame.resize(frame.size() / 2);
        inner_->SendRaw(frame);
        inner_->Close();
        return false;
    }
    void Close() override { inner_->Close(); }
    std::uint64_t Id() const override { return inner_->Id(); }

private:
    const std::shared_ptr<NodeConnection> inner_;
};
}  // namespace

SimService::SimService(SimServiceSpec spec, ServiceHandlerPtr handler)
    : spec_(std::move(spec)),
      handler_(std::move(handler))
{
}

SimService::~SimService() { Stop(); }

void SimService::Start()
{
    if (acceptor_.Running())
        return;
    // An earlier Stop leaves this set. It has to be cleared before connections arrive, or delayed
    // messages would be dropped at once.
    stopping_ = false;
    acceptor_.Start(address_, lastPort_, [this](const Acceptor::Socket& s) { Serve(s); });
    lastPort_ = acceptor_.Port();
    if (listingVersion_)
        ++*listingVersion_;
}

void SimService::Stop()
{
    {
        // Under the lock, so that a waiting connection thread cannot miss it.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    // Threads held by a delay or a stall are woken before the acceptor is stopped; they find
    // stopping_ set and leave their wait.
    changed_.notify_all();
    // Read before the acceptor stops, so that a second Stop, such as the destructor's after an
    // explicit one, does not step the version again.
    const bool wasRunning = acceptor_.Running();
    acceptor_.Stop();
    if (wasRunning && listingVersion_)
        ++*listingVersion_;
}

// Answers Welcome only to a Hello that names this process and service. Anything else returns false
// without a reply, and Serve then returns.
bool SimService::Handshake(const Acceptor::Socket& socket, FrameReader& reader)
{
    Frame hello;
    auto deadline = std::chrono::steady_clock::now() + kHandshakeLimit;
    if (transport::ReceiveFrame(*socket, reader, hello, deadline) != 0 ||
        hello.kind != static_cast<std::uint8_t>(FrameKind::Hello))
        return false;
    transport::wire::ServiceHello h;
    if (!transport::wire::DecodeServiceHello(hello.body, h) || !transport::SameUtf8Name(h.process, spec_.process) ||
        !transport::SameUtf8Name(h.service, spec_.service))
        return false;
    Bytes welcome = transport::wire::EncodeFrame(FrameKind::Welcome, nullptr, 0);
    return socket->SendAll(welcome.data(), welcome.size()) == 0;
}

bool SimService::HandshakeXT(const Acceptor::Socket& socket, XTFrameReader& reader)
{
    XTFrame hello;
    auto deadline = std::chrono::steady_clock::now() + kHandshakeLimit;
    if (transport::ReceiveFrame(*socket, reader, hello, deadline) != 0 ||
        hello.type != static_cast<std::uint8_t>(XTKind::Hello))
        return false;
    qvvxtcor::wire::XTHello h;
    if (!qvvxtcor::wire::DecodeXTHello(hello.payload, h))
        return false;
    // Unlike the legacy handshake, a readable hello for the wrong name, or for a service without
    // the XT bit, is told why it fails. A wrong frame type or an undecodable hello gets no reply.
    if ((spec_.protocols & transport::wire::kProtocolXTBit) == 0 ||
        !transport::SameUtf8Name(h.process, spec_.process) || !transport::SameUtf8Name(h.service, spec_.service)) {
        Bytes reject = qvvxtcor::wire::EncodeXTFrame(
            XTKind::Reject, qvvxtcor::wire::EncodeU32Body(qvvxtcor::wire::kRejectNoSuchService));
        socket->SendAll(reject.data(), reject.size());
        return false;
    }
    Bytes accept =
        qvvxtcor::wire::EncodeXTFrame(XTKind::Accept, qvvxtcor::wire::EncodeU16Body(qvvxtcor::wire::kXTWireVersion));
    return socket->SendAll(accept.data(), accept.size()) == 0;
}

void SimService::Dispatch(const std::shared_ptr<NodeConnection>& connection, const Bytes& message)
{
    // Decided before the message counts as received, so that a test that waited for it can
    // change the setting without racing this message.
    const bool silent = silent_;
    if (connection->GetFraming() == NodeConnection::Framing::XT)
        ++xtRequests_;
    else
        ++legacyRequests_;
    {
        // Changed under the lock so that WaitForMessagesReceived cannot miss the step between its
        // test and its wait.
        std::lock_guard<std::mutex> lock(mutex_);
        ++received_;
    }
    changed_.notify_all();
    if (silent)
        return;
    long long delay = delayMs_;
    if (delay > 0) {
        std::unique_lock<std::mutex> lock(mutex_);
        // The delay runs on the thread that reads this connection, so later messages queue behind
        // this one and order is kept. A stop or a closed connection ends it early, and the message
        // is then dropped.
        changed_.wait_for(lock, std::chrono::milliseconds(delay),
                          [this, &connection] { return stopping_.load() || connection->Closed(); });
        if (stopping_ || connection->Closed())
            return;
    }
    if (cut_) {
        // Only replies sent through the connection passed here are cut. A handler that kept the
        // one from OnConnect still sends whole frames through it.
        handler_->OnMessage(std::make_shared<CuttingConnection>(connection), message);
        return;
    }
    handler_->OnMessage(connection, message);
}

std::uint64_t SimService::MessagesReceived() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

void SimService::Serve(const Acceptor::Socket& socket)
{
    // The XT preface read as a legacy frame size is beyond the legacy limit, so the first four
    // bytes decide the protocol.
    std::vector<std::uint8_t> first;
    if (!ReceivePreamble(*socket, first))
        return;
    if (qvvxtcor::wire::IsPreface(first.data())) {
        XTFrameReader reader;
        // The read that brought the preface may also hold the start of the hello, which the reader
        // must get first. The legacy side has no preface, so there all the bytes belong to the
        // frame.
        reader.Feed(first.data() + qvvxtcor::wire::kPrefaceSize, first.size() - qvvxtcor::wire::kPrefaceSize);
        if (HandshakeXT(socket, reader))
            ServeConnection(socket, NodeConnection::Framing::XT, reader);
    } else {
        FrameReader reader;
        reader.Feed(first.data(), first.size());
        // A service without the legacy bit drops the client before reading its hello, while the XT
        // bit is tested in HandshakeXT, where a Reject can be sent.
        if ((spec_.protocols & transport::wire::kProtocolLegacyBit) != 0 && Handshake(socket, reader))
            ServeConnection(socket, NodeConnection::Framing::Legacy, reader);
    }
}

template <class Reader>
void SimService::ServeConnection(const Acceptor::Socket& socket, NodeConnection::Framing framing, Reader& reader)
{
    auto connection = std::make_shared<NodeConnection>(socket, framing);
    {
        // Registered before OnConnect runs, so SendFramed or WaitForConnections may see the
        // connection before the handler does.
        std::lock_guard<std::mutex> lock(mutex_);
        connections_.push_back(connection);
    }
    changed_.notify_all();
    // An exception from the handler ends this connection only. OnDisconnect is called even when
    // OnConnect threw.
    try {
        handler_->OnConnect(connection);
        ReceiveMessages(socket, connection, reader);
    } catch (...) {
    }
    connection->Close();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        connections_.remove(connection);
    }
    changed_.notify_all();
    // The connection has already left the list, so WaitForNoConnections can return before
    // OnDisconnect has run.
    try {
        handler_->OnDisconnect(connection);
    } catch (...) {
    }
}

template <class Reader>
void SimService::ReceiveMessages(const Acceptor::Socket& socket, const std::shared_ptr<NodeConnection>& connection,
                                 Reader& reader)
{
    std::vector<std::uint8_t> buffer(64 * 1024);
    typename Reader::Frame frame;
    while (!connection->Closed()) {
        // Runs before the first Receive because the handshake may have read the client's first
        // messages too; waiting on the socket first could leave them unanswered.
        if (!DispatchComplete(connection, reader, frame) || reader.Failed())
            break;
        if (stalled_) {
            std::unique_lock<std::mutex> lock(mutex_);
            // While stalled nothing is read, so unread data piles up and TCP in time holds the
            // sender back. A Receive already waiting when the stall begins still delivers one more
            // batch, which is dispatched before the thread stops here.
            changed_.wait(lock, [&] { return !stalled_ || stopping_ || connection->Closed(); });
        }
        std::int32_t code = 0;
        long got = socket->Receive(buffer.data(), buffer.size(), code);
        if (got <= 0)
            break;
        reader.Feed(buffer.data(), static_cast<std::size_t>(got));
    }
}

bool SimService::DispatchComplete(const std::shared_ptr<NodeConnection>& connection, FrameReader& reader, Frame& frame)
{
    while (reader.Next(frame)) {
        // Any other kind ends the connection, though Data frames ahead of it in the same batch
        // have already been dispatched.
        if (frame.kind != static_cast<std::uint8_t>(FrameKind::Data))
            return false;
        Dispatch(connection, frame.body);
    }
    return true;
}

bool SimService::DispatchComplete(const std::shared_ptr<NodeConnection>& connection, XTFrameReader& reader,
                                  XTFrame& frame)
{
    while (reader.Next(frame)) {
        // Only the user's messages may follow the handshake.
        if (frame.type < qvvxtcor::wire::kFirstMessageType)
            return false;
        Dispatch(connection, frame.payload);
    }
    return true;
}

// Returns a copy, so callers send and close without holding mutex_. A closed connection stays
// listed until its own thread removes it, hence the filter.
std::vector<std::shared_ptr<NodeConnection>> SimService::Open() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::shared_ptr<NodeConnection>> out;
    for (const auto& c : connections_)
        if (!c->Closed())
            out.push_back(c);
    return out;
}

void SimService::SetStalled(bool stalled)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stalled_ = stalled;
    }
    changed_.notify_all();
}

void SimService::DropConnections()
{
    // Only closes them; each connection's own thread takes it off the list and calls OnDisconnect.
    for (const auto& c : Open())
        c->Close();
    {
        // Pairs with the waits on changed_: a thread between its test and its wait holds the lock.
        std::lock_guard<std::mutex> lock(mutex_);
    }
    changed_.notify_all();
}

std::vector<ConnectionPtr> SimService::Connections() const
{
    std::vector<ConnectionPtr> out;
    for (const auto& c : Open())
        out.push_back(c);
    return out;
}

bool SimService::WaitForConnections(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        // Counted here rather than through Open, which would lock mutex_ a second time on this
        // thread. More than count open connections also satisfies the wait.
        std::size_t open = 0;
        for (const auto& c : connections_)
            if (!c->Closed())
                ++open;
        return open >= count;
    });
}

bool SimService::WaitForNoConnections(std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Stricter than having none open: a closed connection counts until its thread has removed it.
    return changed_.wait_for(lock, timeout, [&] { return connections_.empty(); });
}

bool SimService::WaitForMessagesReceived(std::uint64_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return received_ >= count; });
}

// Returns how many connections accepted the message; one that closes after Open took its copy is
// not counted when its Send fails.
std::size_t SimService::SendFramed(const Bytes& payload)
{
    std::size_t reached = 0;
    for (const auto& c : Open())
        reached += c->Send(payload) ? 1 : 0;
    return reached;
}

// The bytes go out without a frame around them, so a test can send partial or malformed frames.
std::size_t SimService::SendRaw(const Bytes& bytes)
{
    std::size_t reached = 0;
    for (const auto& c : Open())
        reached += c->SendRaw(bytes) ? 1 : 0;
    return reached;
}

}  // namespace simnet
