#include "platform/sksock/ClientConnection.h"

#include <cstring>
#include <new>

#include "platform/sksock/DirectoryAnswers.h"
#include "platform/sksock/DirectoryClient.h"
#include "platform/sksock/FindLegacyService.h"
#include "platform/sksock/LibraryThread.h"
#include "platform/transport/CodeFromSocketError.h"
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
    StartLibraryThread([c] { c->RunConnect(); });
    return c;
}

// The sink is copied under the lock and called without it, so it may call back into the connection
// without deadlocking, and the copy keeps it alive if Close drops sink_ meanwhile. After Close no
// new event gets through.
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
    transport::IoLoop::Id id = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (Live()) {
            state_ = State::Lost;
            lostCode_ = code;
        }
        sock = socket_;
        id = loopId_;
    }
    changed_.notify_all();
    if (sock)
        sock->Shutdown();
    // The loop's next OnIo sees the loss and reports it.
    if (id != 0)
        transport::IoLoop::Instance().Kick(id);
}

// Reads state_ without locking, so the caller must hold mutex_.
std::int32_t ClientConnection::GoneCode() const { return state_ == State::Closed ? kAborted : kNotConnected; }

void ClientConnection::RunConnect() noexcept
{
    std::int32_t code = kSuccess;
    try {
        code = Connect();
        if (code == kSuccess)
            code = Attach();
    } catch (...) {
        code = kUnexpected;
    }
    if (code == kSuccess)
        return;
    Fail(code);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_ == State::Closed)
            return;
        code = lostCode_;
    }
    Emit(kLost, code);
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

std::int32_t ClientConnection::Connect()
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
        code = Open(transport::Endpoint{machine->directory.ipv4, port}, map.timeoutMs, transportReported);
        if (code == kSuccess || !stored || !MayHaveMoved(code))
            return code;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!Live())
                return kAborted;
        }
        stored = false;
        reader_ = transport::wire::FrameReader();
        code = FetchPort(map, *machine, port);
        if (code != kSuccess)
            return code;
    }
}

std::int32_t ClientConnection::Open(const transport::Endpoint& at, std::uint32_t timeoutMs, bool& transportReported)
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
    code = transport::ReceiveFrame(*sock, reader_, welcome, deadline);
    if (code != kSuccess)
        return code;
    if (welcome.kind != static_cast<std::uint8_t>(transport::wire::FrameKind::Welcome) || !welcome.body.empty())
        return kProtocolError;
    code = sock->SetNonBlocking();
    if (code != kSuccess)
        return code;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!Live())
            return kAborted;
        state_ = State::Connected;
    }
    changed_.notify_all();
    Emit(kConnected, kSuccess);
    return kSuccess;
}

std::int32_t ClientConnection::Attach()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ == State::Closed)
        return kAborted;
    if (state_ != State::Connected)
        return lostCode_;
    // The first OnIo delivers what came with the Welcome and writes what was queued meanwhile.
    loopId_ = transport::IoLoop::Instance().Add(socket_->Handle(), shared_from_this());
    return kSuccess;
}

void ClientConnection::OnIo(const transport::IoEvent& event) noexcept
{
    std::int32_t code = kSuccess;
    bool going = true;
    try {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (state_ != State::Connected) {
                code = state_ == State::Closed ? kAborted : lostCode_;
                going = false;
            }
        }
        if (going)
            going = ReceiveSome(event, code);
        if (going) {
            std::lock_guard<std::mutex> lock(mutex_);
            code = WriteQueuedLocked();
            going = code == kSuccess;
        }
    } catch (...) {
        code = kUnexpected;
        going = false;
    }
    if (!going)
        Finish(code);
}

void ClientConnection::Finish(std::int32_t code)
{
    Fail(code);
    transport::IoLoop::Id id = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        id = loopId_;
        code = lostCode_;
        if (state_ == State::Closed)
            code = kSuccess;
    }
    transport::IoLoop::Instance().Remove(id);
    if (code != kSuccess)
        Emit(kLost, code);
}

bool ClientConnection::Deliver(std::int32_t& code)
{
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
        sink->OnMessage(message_);
    // A large buffer goes with its message: the receiver may keep it, and an idle connection
    // holds none. The next large message is received into a fresh one.
    if (message_.capacity() > kKeptMessageCapacity)
        message_.reset();
    return true;
}

bool ClientConnection::DeliverBuffered(std::int32_t& code)
{
    constexpr auto kData = static_cast<std::uint8_t>(transport::wire::FrameKind::Data);
    transport::wire::FrameView frame;
    while (reader_.Next(frame)) {
        if (frame.kind != kData) {
            code = kProtocolError;
            return false;
        }
        message_.clear();  // keeps a small block unless the sink still shares it
        if (frame.size != 0) {
            // A message that cannot be copied costs that message only.
            try {
                std::memcpy(message_.room(frame.size), frame.body, frame.size);
            } catch (const std::bad_alloc&) {
                message_.reset();
                continue;
            }
            message_.commit(frame.size);
        }
        if (!Deliver(code))
            return false;
    }
    if (reader_.Failed()) {
        code = kProtocolError;
        return false;
    }
    transport::wire::FrameReader::Partial partial;
    if (reader_.TakePartial(partial)) {
        if (partial.type != kData) {
            code = kProtocolError;
            return false;
        }
        // The whole body's room at once: the rest is received straight into it.
        message_.clear();
        std::memcpy(message_.room(partial.bodySize), partial.body, partial.buffered);
        message_.commit(partial.buffered);
        messageLeft_ = partial.bodySize - partial.buffered;
    }
    // A frame grown in the reader (one whose header came cut after its size) goes back.
    reader_.Trim();
    return true;
}

bool ClientConnection::FillMessage(const std::uint8_t* data, std::size_t size, std::int32_t& code)
{
    std::memcpy(message_.room(size), data, size);
    message_.commit(size);
    messageLeft_ -= size;
    return messageLeft_ != 0 || Deliver(code);
}

bool ClientConnection::ReceiveSome(const transport::IoEvent& event, std::int32_t& code)
{
    transport::TcpSocket& sock = *socket_;  // set before the loop serves the connection, never changed
    const std::uint8_t* data = event.data;
    std::size_t size = event.size;
    if (size != 0 && messageLeft_ != 0) {
        const std::size_t part = size < messageLeft_ ? size : messageLeft_;
        if (!FillMessage(data, part, code))
            return false;
        data += part;
        size -= part;
    }
    if (size != 0)
        reader_.Feed(data, size);  // a malformed stream shows below
    std::size_t budget = kReadBudget;
    for (bool first = true;; first = false) {
        if (messageLeft_ == 0 && !DeliverBuffered(code))
            return false;
        if (first && event.ended) {
            code = event.error != 0 ? transport::CodeFromSocketError(event.error) : kPeerClosed;
            return false;
        }
        // Only after the loop's own receive may this side read, and only when that receive came
        // full (else the socket had nothing more: small replies cost no further call and no
        // large buffer); past the budget the loop's next receive brings the rest, after other
        // connections' turns.
        if (!event.received || event.size < transport::IoLoop::kReceiveSize || budget == 0)
            return true;
        // A message under way: straight into its buffer, up to its end. Otherwise into the
        // reader, which then holds less than a header, in blocks that keep it within what it
        // keeps.
        const bool straight = messageLeft_ != 0;
        std::size_t room = straight ? messageLeft_ : kReadBlock - reader_.Buffered();
        std::uint8_t* at = straight ? message_.room(room) : reader_.Room(room);
        const long got = sock.TryReceive(at, room, code);
        if (got == transport::TcpSocket::kWouldBlock)
            return true;
        if (got < 0) {
            if (code == kSuccess)
                code = kNotConnected;
            return false;
        }
        if (got == 0) {
            code = kPeerClosed;
            return false;
        }
        const std::size_t n = static_cast<std::size_t>(got);
        if (straight) {
            message_.commit(n);
            messageLeft_ -= n;
            if (messageLeft_ == 0 && !Deliver(code))
                return false;
        } else {
            reader_.Commit(n);
        }
        budget -= n < budget ? n : budget;
    }
}

std::int32_t ClientConnection::WriteQueuedLocked()
{
    if (state_ != State::Connected)
        return kSuccess;
    bool progress = false;
    std::int32_t code = kSuccess;
    while (!queue_.empty() && !queue_.front().direct) {
        Outgoing& front = queue_.front();
        const long n = socket_->TrySend(front.frame.data() + front.written, front.frame.size() - front.written, code);
        if (n < 0)
            break;
        if (n == 0)
            break;  // TCP is full: the loop writes the rest when it has room
        front.written += static_cast<std::size_t>(n);
        if (front.written == front.frame.size()) {
            pendingBytes_ -= front.payload;
            writtenSeq_ = front.seq;
            queue_.pop_front();
            progress = true;
        }
    }
    if (progress)
        changed_.notify_all();
    if (code != kSuccess)
        return code;
    const bool want = !queue_.empty() && !queue_.front().direct;
    if (want != wantWrite_ && loopId_ != 0) {
        wantWrite_ = want;
        transport::IoLoop::Instance().WantWrite(loopId_, want);
    }
    return kSuccess;
}

std::int32_t ClientConnection::WriteDirect(const transport::wire::Bytes& frame,
                                           std::chrono::steady_clock::time_point deadline)
{
    transport::TcpSocket& sock = *socket_;
    std::size_t done = 0;
    while (done < frame.size()) {
        std::int32_t code = kSuccess;
        const long n = sock.TrySend(frame.data() + done, frame.size() - done, code);
        if (n < 0)
            return code;
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        std::uint32_t wait = 1000;
        if (deadline != std::chrono::steady_clock::time_point::max()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                    .count();
            if (left <= 0)
                return kTimeout;
            if (left < wait)
                wait = static_cast<std::uint32_t>(left);
        }
        // A shut socket (Close, or a loss another thread saw) ends the wait at once.
        if (sock.WaitWritable(wait) < 0)
            return kNotConnected;
    }
    return kSuccess;
}

bool ClientConnection::SendDirect(const std::uint8_t* data, std::size_t size, std::uint32_t timeoutMs,
                                  std::int32_t& code)
{
    if ((data == nullptr && size != 0) || size > transport::wire::kMaxFrameBody)
        return false;  // Enqueue answers these
    // A short time-out keeps the queued road, where a message not yet begun is given back
    // instead of ending the connection.
    if (timeoutMs < kDirectMinTimeoutMs)
        return false;
    {
        // A cheap look first: the frame is built only when the direct road is open.
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_ != State::Connected || !queue_.empty())
            return false;
    }
    transport::wire::Bytes frame = transport::wire::EncodeFrame(transport::wire::FrameKind::Data, data, size);
    std::uint64_t seq = 0;
    const transport::wire::Bytes* bytes = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_ != State::Connected || !queue_.empty())
            return false;
        seq = ++nextSeq_;
        queue_.push_back(Outgoing{std::move(frame), seq, size, 0, true});
        pendingBytes_ += size;
        bytes = &queue_.front().frame;
    }
    const auto deadline = timeoutMs == kNoTimeout
                              ? std::chrono::steady_clock::time_point::max()
                              : std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The front element stays in place: others only append behind it, and the loop's writer
    // stops at a direct message.
    const std::int32_t sent = WriteDirect(*bytes, deadline);
    std::int32_t rest = kSuccess;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pendingBytes_ -= queue_.front().payload;
        writtenSeq_ = seq;
        queue_.pop_front();
        if (sent == kSuccess)
            rest = WriteQueuedLocked();  // what queued up behind it
    }
    changed_.notify_all();
    if (sent == kSuccess) {
        if (rest != kSuccess)
            Fail(rest);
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
    std::int32_t code = kSuccess;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!Live())
            return GoneCode();
        if (pendingBytes_ + size > kMaxPendingBytes)
            return kQueueFull;
        seq = ++nextSeq_;
        queue_.push_back(Outgoing{std::move(frame), seq, size, 0, false});
        pendingBytes_ += size;
        // On the caller's thread what TCP takes now; the loop is asked only for what is left.
        code = WriteQueuedLocked();
    }
    if (code != kSuccess)
        Fail(code);
    return kSuccess;
}

// Success means only that the message was queued. A later write failure shows up through the kLost
// event.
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
        if (it->written == 0) {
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

// Returns when the queue is empty, the connection has ended or the limit has passed, without
// saying which.
void ClientConnection::Flush()
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(kFlushLimitMs), [this] { return queue_.empty() || !Live(); });
}

void ClientConnection::Close()
{
    std::shared_ptr<ConnectionSink> sink;
    std::shared_ptr<transport::TcpSocket> sock;
    transport::IoLoop::Id id = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_ == State::Closed)
            return;
        state_ = State::Closed;
        sink = std::move(sink_);
        sock = socket_;
        id = loopId_;
    }
    changed_.notify_all();
    if (sock)
        sock->Shutdown();
    // The loop's next OnIo lets the connection go.
    if (id != 0)
        transport::IoLoop::Instance().Kick(id);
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
