#include "platform/sksock/ClientConnection.h"

#include "platform/sksock/DirectoryAnswers.h"
#include "platform/sksock/DirectoryClient.h"
#include "platform/sksock/FindLegacyService.h"
#include "platform/sksock/LibraryThread.h"
#include "platform/transport/ReceiveFrame.h"
#include "platform/sksock/NetworkMap.h"
#include "platform/sksock/ResultCodes.h"
#include "platform/sksock/Text.h"
#include "platform/transport/wire/ServiceHello.h"

namespace sksock {

namespace {

// Failures of a connect to a port taken from a stored listing that a fresh listing may mend: the
// service went (refused, reset) or another one took its port (the hello refused).
constexpr std::int32_t kRefused = transport::Code(0x8007274Du);  // WSAECONNREFUSED
constexpr std::int32_t kReset = transport::Code(0x80072746u);    // WSAECONNRESET

bool MayHaveMoved(std::int32_t code)
{
    return code == kRefused || code == kReset || code == kPeerClosed || code == kProtocolError;
}

}  // namespace

ClientConnection::ClientConnection(ConnectTarget target, std::shared_ptr<ConnectionSink> sink)
    : target_(std::move(target)),
      sink_(std::move(sink))
{
}

std::shared_ptr<ClientConnection> ClientConnection::Start(ConnectTarget target, std::shared_ptr<ConnectionSink> sink)
{
    std::shared_ptr<ClientConnection> c(new ClientConnection(std::move(target), std::move(sink)));
    StartLibraryThread([c] { c->RunReader(); });
    return c;
}

void ClientConnection::Emit(std::int32_t event, std::int32_t code)
{
    std::shared_ptr<ConnectionSink> sink;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        sink = sink_;
    }
    if (sink)
        sink->OnEvent(event, code);
}

void ClientConnection::Fail(std::int32_t code)
{
    std::shared_ptr<transport::TcpSocket> sock;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (Live()) {
            state_ = State::Lost;
            lostCode_ = code;
        }
        sock = socket_;
    }
    changed_.notify_all();
    if (sock)
        sock->Shutdown();
}

std::int32_t ClientConnection::GoneCode() const { return state_ == State::Closed ? kAborted : kNotConnected; }

void ClientConnection::RunReader() noexcept
{
    try {
        transport::wire::FrameReader reader;
        std::int32_t code = Connect(reader);
        if (code == kSuccess)
            code = ReceiveLoop(reader);
        Fail(code);
    } catch (...) {
        Fail(kUnexpected);
    }
    std::int32_t code;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_ == State::Closed)
            return;
        code = lostCode_;
    }
    try {
        Emit(kLost, code);
    } catch (...) {
    }
}

std::int32_t ClientConnection::FetchPort(const NetworkMap& map, const MapMachine& machine, std::uint16_t& port)
{
    std::vector<transport::wire::DirectoryEntry> entries;
    std::int32_t code = FetchDirectory(machine.directory, map.timeoutMs, entries);
    if (code != kSuccess)
        return code;
    const transport::wire::DirectoryEntry* entry = FindLegacyService(entries, target_.process, target_.service);
    if (entry == nullptr)
        return kNotFound;
    port = entry->port;
    return kSuccess;
}

std::int32_t ClientConnection::Connect(transport::wire::FrameReader& reader)
{
    Emit(kLookingUp, kSuccess);
    NetworkMap map = NetworkMap::Load();
    const MapMachine* machine = map.Resolve(target_.machine);
    if (machine == nullptr)
        return kNotFound;
    // The listing a lookup just fetched names the port; only a port that turns out wrong costs
    // a fresh listing, once.
    std::uint16_t port = 0;
    bool stored = DirectoryAnswers::Instance().FindLegacyPort(machine->directory, map.refreshMs, target_.process,
                                                              target_.service, port);
    std::int32_t code = stored ? kSuccess : FetchPort(map, *machine, port);
    if (code != kSuccess)
        return code;
    Emit(kFound, kSuccess);
    bool transportReported = false;
    for (;;) {
        code = Open(transport::Endpoint{machine->directory.ipv4, port}, map.timeoutMs, reader, transportReported);
        if (code == kSuccess || !stored || !MayHaveMoved(code))
            return code;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!Live())
                return kAborted;
        }
        stored = false;
        reader = transport::wire::FrameReader();
        code = FetchPort(map, *machine, port);
        if (code != kSuccess)
            return code;
    }
}

std::int32_t ClientConnection::Open(const transport::Endpoint& at, std::uint32_t timeoutMs,
                                    transport::wire::FrameReader& reader, bool& transportReported)
{
    std::int32_t code = kSuccess;
    auto sock = std::make_shared<transport::TcpSocket>(transport::TcpSocket::Connect(at, timeoutMs, code));
    if (!sock->Valid())
        return code;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!Live())
            return kAborted;
        socket_ = sock;
        haveEndpoints_ = sock->LocalEndpoint(local_) && sock->PeerEndpoint(peer_);
    }
    // Reported once, even when a moved service makes the connection start again.
    if (!transportReported) {
        transportReported = true;
        Emit(kTransportConnected, kSuccess);
    }

    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    transport::wire::ServiceHello hello{WideToUtf8(target_.process), WideToUtf8(target_.service)};
    transport::wire::Bytes frame =
        transport::wire::EncodeFrame(transport::wire::FrameKind::Hello, transport::wire::EncodeServiceHello(hello));
    code = sock->SendAll(frame.data(), frame.size());
    if (code != kSuccess)
        return code;
    transport::wire::Frame welcome;
    code = transport::ReceiveFrame(*sock, reader, welcome, deadline);
    if (code != kSuccess)
        return code;
    if (welcome.kind != static_cast<std::uint8_t>(transport::wire::FrameKind::Welcome) || !welcome.body.empty())
        return kProtocolError;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!Live())
            return kAborted;
        state_ = State::Connected;
    }
    changed_.notify_all();
    auto self = shared_from_this();
    StartLibraryThread([self] { self->RunWriter(); });
    Emit(kConnected, kSuccess);
    return kSuccess;
}

bool ClientConnection::Deliver(const transport::wire::FrameView& frame, std::int32_t& code)
{
    if (frame.kind != static_cast<std::uint8_t>(transport::wire::FrameKind::Data)) {
        code = kProtocolError;
        return false;
    }
    std::shared_ptr<ConnectionSink> sink;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!Live()) {
            code = GoneCode();
            return false;
        }
        sink = sink_;
    }
    if (sink)
        sink->OnMessage(frame.body, frame.size);
    return true;
}

std::int32_t ClientConnection::ReceiveLoop(transport::wire::FrameReader& reader)
{
    std::shared_ptr<transport::TcpSocket> sock;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        sock = socket_;
    }
    transport::wire::FrameView frame;
    std::int32_t code = kSuccess;
    for (;;) {
        while (reader.Next(frame))
            if (!Deliver(frame, code))
                return code;
        if (reader.Failed())
            return kProtocolError;
        // A large message delivered: its reassembly memory goes back.
        reader.Trim();
        // Straight into the reader, in large blocks, or all that the message still lacks.
        std::size_t room = kReadBlock;
        std::uint8_t* at = reader.Room(room);
        long got = sock->Receive(at, room, code);
        if (got < 0)
            return code != kSuccess ? code : kNotConnected;
        if (got == 0)
            return kPeerClosed;
        reader.Commit(static_cast<std::size_t>(got));
    }
}

void ClientConnection::RunWriter() noexcept
{
    try {
        for (;;) {
            std::shared_ptr<transport::TcpSocket> sock;
            const transport::wire::Bytes* frame = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                for (;;) {
                    if (state_ != State::Connected)
                        return;
                    if (queue_.empty()) {
                        changed_.wait(lock);
                        continue;
                    }
                    Outgoing& front = queue_.front();
                    if (!front.direct)
                        break;
                    // Its sender writes it; past its time-out the connection ends, which ends
                    // the write, as for a message of the writer's own.
                    const std::uint64_t seq = front.seq;
                    if (front.deadline == std::chrono::steady_clock::time_point::max()) {
                        changed_.wait(lock);
                    } else if (changed_.wait_until(lock, front.deadline) == std::cv_status::timeout &&
                               state_ == State::Connected && !queue_.empty() && queue_.front().seq == seq) {
                        lock.unlock();
                        Fail(kTimeout);
                        return;
                    }
                }
                Outgoing& next = queue_.front();
                next.started = true;
                frame = &next.frame;
                sock = socket_;
            }
            // The front element stays in place while started: only its own sender may take an
            // unstarted message back, and the list keeps other elements where they are.
            std::int32_t code = sock->SendAll(frame->data(), frame->size());
            {
                std::lock_guard<std::mutex> lock(mutex_);
                pendingBytes_ -= queue_.front().payload;
                writtenSeq_ = queue_.front().seq;
                queue_.pop_front();
            }
            changed_.notify_all();
            if (code != kSuccess) {
                Fail(code);
                return;
            }
        }
    } catch (...) {
        Fail(kUnexpected);
    }
}

bool ClientConnection::SendDirect(const std::uint8_t* data, std::size_t size, std::uint32_t timeoutMs,
                                  std::int32_t& code)
{
    if ((data == nullptr && size != 0) || size > transport::wire::kMaxFrameBody)
        return false;  // Enqueue answers these
    // A short time-out keeps the queued road, where a message the writer has not yet taken is
    // given back instead of ending the connection.
    if (timeoutMs < kDirectMinTimeoutMs)
        return false;
    {
        // A cheap look first: the frame is built only when the direct road is open.
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_ != State::Connected || !queue_.empty())
            return false;
    }
    transport::wire::Bytes frame = transport::wire::EncodeFrame(transport::wire::FrameKind::Data, data, size);
    std::shared_ptr<transport::TcpSocket> sock;
    std::uint64_t seq = 0;
    const transport::wire::Bytes* bytes = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_ != State::Connected || !queue_.empty())
            return false;
        seq = ++nextSeq_;
        const auto deadline = timeoutMs == kNoTimeout
                                  ? std::chrono::steady_clock::time_point::max()
                                  : std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        queue_.push_back(Outgoing{std::move(frame), seq, size, true, true, deadline});
        pendingBytes_ += size;
        bytes = &queue_.front().frame;
        sock = socket_;
    }
    changed_.notify_all();  // the writer learns the deadline
    const std::int32_t sent = sock->SendAll(bytes->data(), bytes->size());
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pendingBytes_ -= queue_.front().payload;
        writtenSeq_ = seq;
        queue_.pop_front();
    }
    changed_.notify_all();
    if (sent == kSuccess) {
        code = kSuccess;
        return true;
    }
    Fail(sent);
    std::lock_guard<std::mutex> lock(mutex_);
    code = state_ == State::Closed ? kAborted : lostCode_;
    return true;
}

std::int32_t ClientConnection::Enqueue(const std::uint8_t* data, std::size_t size, std::uint64_t& seq)
{
    if (data == nullptr && size != 0)
        return kNullPointer;
    if (size > transport::wire::kMaxFrameBody)
        return kInvalidArgument;
    transport::wire::Bytes frame = transport::wire::EncodeFrame(transport::wire::FrameKind::Data, data, size);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!Live())
            return GoneCode();
        if (pendingBytes_ + size > kMaxPendingBytes)
            return kQueueFull;
        seq = ++nextSeq_;
        queue_.push_back(Outgoing{std::move(frame), seq, size, false, false, {}});
        pendingBytes_ += size;
    }
    changed_.notify_all();
    return kSuccess;
}

std::int32_t ClientConnection::SendNoBlock(const std::uint8_t* data, std::size_t size)
{
    std::uint64_t seq = 0;
    return Enqueue(data, size, seq);
}

std::int32_t ClientConnection::Send(const std::uint8_t* data, std::size_t size, std::uint32_t timeoutMs)
{
    std::int32_t code = kSuccess;
    if (SendDirect(data, size, timeoutMs, code))
        return code;
    std::uint64_t seq = 0;
    code = Enqueue(data, size, seq);
    if (code != kSuccess)
        return code;
    std::unique_lock<std::mutex> lock(mutex_);
    auto done = [&] { return writtenSeq_ >= seq || !Live(); };
    if (timeoutMs == kNoTimeout)
        changed_.wait(lock, done);
    else
        changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), done);
    if (writtenSeq_ >= seq)
        return kSuccess;
    if (!Live())
        return state_ == State::Closed ? kAborted : lostCode_;
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        if (it->seq != seq)
            continue;
        if (!it->started) {
            pendingBytes_ -= it->payload;
            queue_.erase(it);
            return kTimeout;
        }
        break;
    }
    lock.unlock();
    Fail(kTimeout);
    return kTimeout;
}

std::uint32_t ClientConnection::PendingBytes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<std::uint32_t>(pendingBytes_);
}

void ClientConnection::Flush()
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(kFlushLimitMs), [this] { return queue_.empty() || !Live(); });
}

void ClientConnection::Close()
{
    std::shared_ptr<ConnectionSink> sink;
    std::shared_ptr<transport::TcpSocket> sock;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_ == State::Closed)
            return;
        state_ = State::Closed;
        sink = std::move(sink_);
        sock = socket_;
    }
    changed_.notify_all();
    if (sock)
        sock->Shutdown();
}

bool ClientConnection::Endpoints(transport::Endpoint& local, transport::Endpoint& peer) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!haveEndpoints_)
        return false;
    local = local_;
    peer = peer_;
    return true;
}

}  // namespace sksock
