#define QV_SOURCE "platform\\qvvxtcor\\XTSocket"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include "platform/qvvxtcor/XTSocket.h"

#include "platform/qvvxtcor/XTNetworkMap.h"
#include "platform/qvvxtcor/XTResultCodes.h"
#include "platform/qvvxtcor/XTStringValue.h"
#include "platform/qvvxtcor/XTText.h"
#include "platform/qvvxtcor/wire/XTHandshake.h"
#include "platform/transport/LibraryThread.h"
#include "platform/transport/PendingConnectError.h"
#include "qv/vks/exception/ReportUnexpectedException.h"
#include "qv/vks/osdep/ReleaseAssert.h"

#include <chrono>
#include <climits>
#include <cstring>
#include <exception>
#include <limits>
#include <new>

namespace qvvxtcor {

namespace {

using Clock = std::chrono::steady_clock;

// How long a writer waits for room in TCP before it looks at close and loss again.
constexpr long kWriteSliceUs = 50 * 1000;
constexpr std::size_t kMaxSendChunk = 1u << 20;
// Smallest read, and the largest one recv is asked for at once.
constexpr std::size_t kReadBlock = 64u * 1024u;
constexpr std::size_t kMaxReceiveChunk = 1u << 24;
// Bytes one turn on the loop reads before other connections' turns come first.
constexpr std::size_t kReadBudget = 4u << 20;

void SetCode(qv::vks::Status& status, std::uint32_t code)
{
    if (code == kSuccess)
        status.SetSuccess();
    else
        status.SetFailure(code);
}

// Must run straight after the failing call, because another Winsock call may replace the thread's
// last error.
std::uint32_t LastSocketCode() { return CodeFromSocketError(WSAGetLastError()); }

// 1 writable, 0 not yet, -1 failure.
int WaitWritable(SOCKET s, long microseconds)
{
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval tv{};
    // tv_usec has to stay below one million, hence the split: 50,000 gives 0 s and 50,000 us.
    tv.tv_sec = microseconds / 1000000;
    tv.tv_usec = microseconds % 1000000;
    int n = select(0, nullptr, &set, nullptr, &tv);
    return n > 0 ? 1 : (n == 0 ? 0 : -1);
}

std::wstring DottedAddress(std::uint32_t ipv4)
{
    // The address is held in network byte order, so its bytes in memory are already in dotted
    // order: 7F 00 00 01 gives 127.0.0.1.
    std::uint8_t b[4];
    std::memcpy(b, &ipv4, 4);
    return std::to_wstring(b[0]) + L"." + std::to_wstring(b[1]) + L"." + std::to_wstring(b[2]) + L"." +
           std::to_wstring(b[3]);
}

// Whether a frame of this type may come: the handshake's answer before the connection is made,
// a user's message after.
bool Expected(std::uint8_t type, bool connected)
{
    if (connected)
        return type >= wire::kFirstMessageType && type != wire::kReservedType;
    return type == static_cast<std::uint8_t>(wire::XTKind::Accept) ||
           type == static_cast<std::uint8_t>(wire::XTKind::Reject);
}

// Milliseconds until deadline; zero or less once it has passed.
long long MsLeft(Clock::time_point deadline)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
}

// What a client sends first: the preface, then the Hello frame naming process and service.
wire::Bytes PrefaceAndHello(const std::string& process, const std::string& service)
{
    wire::Bytes hello(wire::kPreface, wire::kPreface + wire::kPrefaceSize);
    wire::XTHello h;
    h.process = process;
    h.service = service;
    wire::Bytes body = wire::EncodeXTHello(h);
    wire::AppendXTHeader(hello, static_cast<std::uint8_t>(wire::XTKind::Hello), body.size());
    hello.insert(hello.end(), body.begin(), body.end());
    return hello;
}

// The handshake's outcome from the service's answer: kSuccess for an Accept of our version, the
// service's own failure code or kRejected for a Reject, kProtocolError for anything else.
std::uint32_t CodeOfAnswer(const wire::XTFrame& answer)
{
    std::uint16_t version = 0;
    std::uint32_t why = 0;
    if (answer.type == static_cast<std::uint8_t>(wire::XTKind::Reject))
        return wire::DecodeU32Body(answer.payload, why) && (why & 0x80000000u) != 0 ? why : kRejected;
    if (answer.type != static_cast<std::uint8_t>(wire::XTKind::Accept) ||
        !wire::DecodeU16Body(answer.payload, version) || version != wire::kXTWireVersion)
        return kProtocolError;
    return kSuccess;
}

void StoreNumber(qv::vks::VarData& value, std::uint16_t number)
{
    // Released before type and payload are overwritten, since they are what identifies the old
    // content.
    value.release();
    value.type = 17;
    value.payload.unsignedInteger = number;
}

}  // namespace

XTSocket* XTSocket::Create(const qv::veltoXT::compat::ServiceAddress& address, qv::veltoXT::ISocketOwner* owner,
                           qv::vks::Status& status)
{
    if (owner == nullptr) {
        status.SetFailure(kNullPointer);
        return nullptr;
    }
    qv::vks::osdep::IPAddress ip = address.address;
    if (!ip.normaliseToIPv4() || ip.family() != qv::vks::osdep::IPAddress::FamilyIPv4 || address.port == 0 ||
        address.port == 0xFFFF) {
        status.SetFailure(kBadAddress);
        return nullptr;
    }
    transport::Endpoint peer;
    peer.ipv4 = ip.toIPv4();
    peer.port = address.port;
    XTSocket* socket = nullptr;
    try {
        socket = new XTSocket(peer, WideToUtf8(Wide(address.process)), WideToUtf8(Wide(address.service)), owner);
    } catch (const std::bad_alloc&) {
        status.SetFailure(kOutOfMemory);
        return nullptr;
    }
    if (socket->netEvent_.Get() == nullptr || socket->wakeEvent_.Get() == nullptr) {
        delete socket;
        status.SetFailure(CodeFromSocketError(static_cast<int>(GetLastError())));
        return nullptr;
    }
    // The connecting thread holds a reference of its own; the object's own one waits for the
    // caller's first AddRef, so a thread that ends at once cannot destroy it first.
    socket->refs_.Hold();
    owner->AddRef();
    try {
        transport::StartLibraryThread([socket] { socket->Run(); });
    } catch (...) {
        owner->Release();
        delete socket;
        status.SetFailure(kOutOfMemory);
        return nullptr;
    }
    status.SetSuccess();
    return socket;
}

XTSocket::XTSocket(transport::Endpoint peer, std::string process, std::string service, qv::veltoXT::ISocketOwner* owner)
    : peer_(peer),
      process_(std::move(process)),
      service_(std::move(service)),
      owner_(owner),
      netEvent_(WSACreateEvent()),
      wakeEvent_(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{
}

XTSocket::~XTSocket() = default;

uint32_t XTSocket::Release()
{
    uint32_t left = refs_.Release();
    if (left == 0)
        delete this;
    return left;
}

void XTSocket::Run()
{
    std::uint32_t code = Connect();
    if (code == kSuccess) {
        ReportState(qv::veltoXT::compat::kStateConnected, kSuccess);
        try {
            code = Attach();
        } catch (...) {
            code = kOutOfMemory;
        }
    }
    if (code != kSuccess)
        End(code);
    Release();  // this thread's reference; the loop's registration holds its own
}

std::uint32_t XTSocket::Attach()
{
    const SOCKET s = static_cast<SOCKET>(socket_.Get());
    // From here WSAPoll watches the socket; it stays non-blocking.
    if (WSAEventSelect(s, nullptr, 0) != 0)
        return LastSocketCode();
    refs_.Hold();  // the loop's registration
    std::shared_ptr<transport::IoHandler> self(static_cast<transport::IoHandler*>(this),
                                               [](transport::IoHandler* h) { static_cast<XTSocket*>(h)->Release(); });
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_)
        return kClosed;
    netEvent_.Close();
    wakeEvent_.Close();
    // The first OnIo delivers what came with the Accept.
    loopId_ = transport::IoLoop::Instance().Add(socket_.Get(), std::move(self));
    return kSuccess;
}

void XTSocket::OnIo(const transport::IoEvent& event) noexcept
{
    transport::IoLoop::Id id;
    {
        std::lock_guard<std::mutex> lock(mutex_);  // Attach sets it under the lock as the loop starts
        id = loopId_;
    }
    std::uint32_t code = kSuccess;
    bool more = false;
    if (closed_) {
        code = kClosed;
    } else {
        bool ended = event.ended;
        try {
            if (event.size != 0)
                reader_.Feed(event.data, event.size);  // a malformed stream shows in Deliver
            // Only after the loop's own receive may this side read, and only when that receive
            // came full (else the socket had nothing more); past the budget the loop's next
            // receive brings the rest, after other sockets' turns.
            if (event.received && !event.ended && event.size == transport::IoLoop::kReceiveSize)
                code = ReadAvailable(ended, true, more);
            if (code == kSuccess)
                code = Deliver();
        } catch (const std::bad_alloc&) {
            code = kOutOfMemory;
        }
        if (code == kSuccess && ended)
            code = event.error != 0 ? CodeFromSocketError(event.error) : kNotConnected;
        if (code == kSuccess && closed_)
            code = kClosed;
    }
    if (code == kSuccess) {
        std::unique_lock<std::mutex> lock(mutex_);
        code = writeFailure_;
        if (code == kSuccess && !queue_.empty() && !writing_)
            code = WriteWithToken(lock, false, std::numeric_limits<std::uint64_t>::max(), false);
        // A sender holding the token writes its share and wakes this side for the rest.
        const bool want = code == kSuccess && !queue_.empty() && !writing_;
        if (want != wantWrite_) {
            wantWrite_ = want;
            transport::IoLoop::Instance().WantWrite(id, want);
        }
    }
    if (code != kSuccess) {
        // Out of the loop's wait before the socket closes.
        transport::IoLoop::Instance().Remove(id);
        End(code);
    }
}

void XTSocket::End(std::uint32_t code)
{
    {
        std::unique_lock<std::mutex> lock(mutex_);
        phase_ = Phase::Lost;
        changed_.notify_all();
        // A writer notices the loss within one slice and hands the token back.
        changed_.wait(lock, [this] { return !writing_; });
        queue_.clear();
        queuedBytes_ = 0;
    }
    socket_.Close();
    ReportState(qv::veltoXT::compat::kStateFailed, code == kSuccess ? kNotConnected : code);
    owner_->Release();
    owner_ = nullptr;
}

void XTSocket::WakeLocked()
{
    if (loopId_ != 0)
        transport::IoLoop::Instance().Kick(loopId_);
    else
        wakeEvent_.Set();
}

bool XTSocket::WaitEvents(std::uint32_t timeoutMs)
{
    HANDLE handles[2] = {netEvent_.Get(), wakeEvent_.Get()};
    // If both events are set, the lower index is returned and the auto-reset wake event stays set,
    // so the next wait returns at once for it.
    DWORD r = WaitForMultipleObjects(2, handles, FALSE, timeoutMs);
    // Every pass tries to read and write whatever woke it, so the network event is only a
    // wake-up: reset before the socket calls, it cannot lose one that comes after them.
    WSAResetEvent(netEvent_.Get());
    return r == WAIT_OBJECT_0 || r == WAIT_OBJECT_0 + 1;
}

std::uint32_t XTSocket::Connect()
{
    if (!transport::EnsureWinsock())
        return CodeFromSocketError(WSASYSNOTREADY);
    // One deadline for the TCP connection, the hello and the answer.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(XTNetworkMap::Load().timeoutMs);
    std::uint32_t code = StartConnect();
    if (code == kSuccess)
        code = AwaitTcpConnection(deadline);
    if (code == kSuccess)
        code = SendHello(deadline);
    if (code == kSuccess)
        code = AwaitAnswer(deadline);
    if (code == kSuccess)
        EnterConnected();
    return code;
}

std::uint32_t XTSocket::StartConnect()
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return LastSocketCode();
    socket_.Reset(static_cast<std::uintptr_t>(s));
    if (WSAEventSelect(s, netEvent_.Get(), FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE) != 0)
        return LastSocketCode();
    BOOL on = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = peer_.ipv4;
    a.sin_port = htons(peer_.port);
    if (connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 && WSAGetLastError() != WSAEWOULDBLOCK)
        return LastSocketCode();
    return kSuccess;
}

std::uint32_t XTSocket::AwaitTcpConnection(Clock::time_point deadline)
{
    const SOCKET s = static_cast<SOCKET>(socket_.Get());
    // The connection is made once the socket is writable (or has failed).
    for (;;) {
        if (closed_)
            return kClosed;
        fd_set writable, failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(s, &writable);
        FD_SET(s, &failed);
        timeval now{};
        int n = select(0, nullptr, &writable, &failed, &now);
        if (n < 0)
            return LastSocketCode();
        if (n > 0) {
            int soError = transport::PendingConnectError(static_cast<std::uintptr_t>(s), FD_ISSET(s, &writable) != 0);
            return soError != 0 ? CodeFromSocketError(soError) : kSuccess;
        }
        if (MsLeft(deadline) <= 0)
            return kTimeout;
        WaitEvents(static_cast<std::uint32_t>(MsLeft(deadline) + 1));
    }
}

std::uint32_t XTSocket::SendHello(Clock::time_point deadline)
{
    const SOCKET s = static_cast<SOCKET>(socket_.Get());
    const wire::Bytes hello = PrefaceAndHello(process_, service_);
    std::size_t sent = 0;
    while (sent < hello.size()) {
        if (closed_)
            return kClosed;
        int n = send(s, reinterpret_cast<const char*>(hello.data() + sent), static_cast<int>(hello.size() - sent), 0);
        if (n == SOCKET_ERROR) {
            if (WSAGetLastError() != WSAEWOULDBLOCK)
                return LastSocketCode();
            if (MsLeft(deadline) <= 0)
                return kTimeout;
            WaitWritable(s, kWriteSliceUs);
            continue;
        }
        sent += static_cast<std::size_t>(n);
    }
    return kSuccess;
}

std::uint32_t XTSocket::AwaitAnswer(Clock::time_point deadline)
{
    for (;;) {
        if (closed_)
            return kClosed;
        bool ended = false;
        bool more = false;
        std::uint32_t code = ReadAvailable(ended, false, more);
        if (code != kSuccess)
            return code;
        wire::XTFrame answer;
        if (reader_.Next(answer))
            return CodeOfAnswer(answer);
        if (ended)
            return kNotConnected;
        if (MsLeft(deadline) <= 0)
            return kTimeout;
        WaitEvents(static_cast<std::uint32_t>(MsLeft(deadline) + 1));
    }
}

void XTSocket::EnterConnected()
{
    const SOCKET s = static_cast<SOCKET>(socket_.Get());
    sockaddr_in local{}, remote{};
    int localLen = sizeof local, remoteLen = sizeof remote;
    const bool endpoints = getsockname(s, reinterpret_cast<sockaddr*>(&local), &localLen) == 0 &&
                           getpeername(s, reinterpret_cast<sockaddr*>(&remote), &remoteLen) == 0;
    std::lock_guard<std::mutex> lock(mutex_);
    if (endpoints) {
        local_.ipv4 = local.sin_addr.s_addr;
        local_.port = ntohs(local.sin_port);
        haveEndpoints_ = true;
    }
    phase_ = Phase::Connected;
}

std::uint32_t XTSocket::ReadAvailable(bool& ended, bool connected, bool& more)
{
    const SOCKET s = static_cast<SOCKET>(socket_.Get());
    std::size_t budget = kReadBudget;
    for (;;) {
        if (budget == 0) {
            more = true;
            return kSuccess;
        }
        // A header no frame of this phase has is refused before the reader grows for its payload.
        std::uint8_t type = 0;
        if (reader_.NextType(type) && !Expected(type, connected))
            return kProtocolError;
        // Straight into the reader, in large blocks, or all that the message still lacks.
        std::size_t room = kReadBlock;
        std::uint8_t* at = reader_.Room(room);
        const int want = static_cast<int>(room < kMaxReceiveChunk ? room : kMaxReceiveChunk);
        int got = recv(s, reinterpret_cast<char*>(at), want, 0);
        if (got > 0) {
            reader_.Commit(static_cast<std::size_t>(got));
            budget -= static_cast<std::size_t>(got) < budget ? static_cast<std::size_t>(got) : budget;
            continue;
        }
        if (got == 0) {
            ended = true;
            return kSuccess;
        }
        int e = WSAGetLastError();
        return e == WSAEWOULDBLOCK ? kSuccess : CodeFromSocketError(e);
    }
}

std::uint32_t XTSocket::Deliver()
{
    // Each message is delivered in place in the reader's buffer; only this thread feeds it.
    // A header that no message has is refused as it arrives, before the payload it announces.
    wire::XTFrameView frame;
    std::uint8_t type = 0;
    while (reader_.NextType(type)) {
        if (!Expected(type, true))
            return kProtocolError;
        if (!reader_.Next(frame))
            break;
        if (closed_)
            return kClosed;
        qv::vks::Status status;
        try {
            owner_->OnMessage(frame.type, 0,
                              qv::veltoXT::compat::BufferView(frame.payload, static_cast<std::uint32_t>(frame.size)),
                              status);
        } catch (const std::exception& e) {
            // The owner's failure ends neither this thread nor the connection: reported, and the
            // next message is delivered.
            qv::vks::exception::ReportUnexpectedException(e, QV_SOURCE, __LINE__);
        } catch (...) {
            qv::vks::osdep::ReleaseAssert("unknown exception from the socket owner's OnMessage", QV_SOURCE, __LINE__);
        }
    }
    // A large message delivered: its reassembly memory goes back.
    reader_.Trim();
    return kSuccess;
}

// The lock is held to look at the head and to book progress, but not during send, so other threads
// can queue frames meanwhile.
std::uint32_t XTSocket::WriteQueued(bool wait, std::uint64_t target)
{
    const SOCKET s = static_cast<SOCKET>(socket_.Get());
    for (;;) {
        const std::uint8_t* at;
        std::size_t size;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (written_ >= target || queue_.empty())
                return kSuccess;
            // Others only append; the head stays put while this thread holds the token.
            const wire::Bytes& head = queue_.front();
            // Stays valid without the lock: appending to a deque does not move its elements, and
            // popping is left to the token's holder.
            at = head.data() + headOffset_;
            size = head.size() - headOffset_;
        }
        int n = send(s, reinterpret_cast<const char*>(at),
                     static_cast<int>(size < kMaxSendChunk ? size : kMaxSendChunk), 0);
        if (n == SOCKET_ERROR) {
            int e = WSAGetLastError();
            if (e != WSAEWOULDBLOCK)
                return CodeFromSocketError(e);
            if (!wait)
                return kSuccess;
            // Close and loss are looked at again after each slice; without that, Run could wait
            // for the token as long as the peer does not read.
            for (;;) {
                if (closed_)
                    return kClosed;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    if (phase_ == Phase::Lost)
                        return kNotConnected;
                }
                int w = WaitWritable(s, kWriteSliceUs);
                if (w < 0)
                    return LastSocketCode();
                if (w > 0)
                    break;
            }
            continue;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        // If 60 bytes of a 100-byte frame go out, the next send starts at byte 60. written_ gains
        // what queuedBytes_ loses, so their sum, from which targets are made, does not change.
        headOffset_ += static_cast<std::size_t>(n);
        written_ += static_cast<std::uint64_t>(n);
        queuedBytes_ -= static_cast<std::size_t>(n);
        if (headOffset_ == queue_.front().size()) {
            queue_.pop_front();
            headOffset_ = 0;
        }
    }
}

std::uint32_t XTSocket::WriteWithToken(std::unique_lock<std::mutex>& lock, bool wait, std::uint64_t target,
                                       bool wakeForLeftovers)
{
    writing_ = true;
    lock.unlock();
    std::uint32_t code = WriteQueued(wait, target);
    lock.lock();
    writing_ = false;
    changed_.notify_all();
    if (code != kSuccess && code != kClosed && writeFailure_ == kSuccess) {
        // The loop's next turn ends the connection and reports it.
        writeFailure_ = code;
        WakeLocked();
    } else if (wakeForLeftovers && !queue_.empty()) {
        WakeLocked();
    }
    return code;
}

std::uint32_t XTSocket::TakeToken(std::unique_lock<std::mutex>& lock)
{
    // Also ends on close or loss, so a waiting sender is not stuck behind a connection that is
    // going away. writing_ is left for WriteWithToken to set, before the lock is let go.
    changed_.wait(lock, [this] { return !writing_ || closed_ || phase_ != Phase::Connected; });
    if (closed_)
        return kClosed;
    if (phase_ != Phase::Connected)
        return kNotConnected;
    return writeFailure_;
}

void XTSocket::Send(std::uint8_t type, std::uintptr_t /*value*/, const qv::veltoXT::compat::BufferView& data,
                    bool block, std::uint32_t /*flags*/, qv::vks::Status& status)
{
    // Refuses the types kept for the handshake, the reserved one and payloads above the wire
    // limit, before anything is queued.
    if (type < wire::kFirstMessageType || type == wire::kReservedType || data.size > wire::kMaxPayload) {
        status.SetFailure(kInvalidArgument);
        return;
    }
    if (data.size != 0 && data.data == nullptr) {
        status.SetFailure(kNullPointer);
        return;
    }
    try {
        // Built before the lock is taken, so copying a large payload does not hold up other
        // threads.
        wire::Bytes frame;
        frame.reserve(wire::kHeaderSize + data.size);
        wire::AppendXTHeader(frame, type, data.size);
        if (data.size != 0)
            frame.insert(frame.end(), data.data, data.data + data.size);

        std::unique_lock<std::mutex> lock(mutex_);
        std::uint32_t code = closed_ ? kClosed : (phase_ != Phase::Connected ? kNotConnected : writeFailure_);
        // The limit is compared before this frame is added: with 262,143 bytes queued a frame of
        // any permitted size still goes in, with 262,144 it gets kWouldBlock. Blocking sends are
        // exempt.
        if (code == kSuccess && !block && queuedBytes_ >= kQueueLimit)
            code = kWouldBlock;
        if (code != kSuccess) {
            status.SetFailure(code);
            return;
        }
        // Read before the move, which takes the frame's content away.
        const std::size_t size = frame.size();
        queue_.push_back(std::move(frame));
        queuedBytes_ += size;
        // The stream position just after this frame: 1000 written and 250 queued give 1250. A
        // blocking send stops there and need not wait for frames queued later.
        const std::uint64_t target = written_ + queuedBytes_;
        if (block) {
            code = TakeToken(lock);
            if (code == kSuccess)
                code = WriteWithToken(lock, true, target, true);
        } else if (!writing_) {
            // Success here means the frame was accepted; part of it may still be queued for the
            // I/O thread.
            code = WriteWithToken(lock, false, target, true);
        }
        // Otherwise the token's holder (or the I/O loop, which it wakes) writes it.
        SetCode(status, code);
    } catch (const std::bad_alloc&) {
        status.SetFailure(kOutOfMemory);
    }
}

void XTSocket::Flush(std::uint32_t /*flags*/, qv::vks::Status& status)
{
    std::unique_lock<std::mutex> lock(mutex_);
    std::uint32_t code = TakeToken(lock);
    // Covers what is queued at this moment, and returns once TCP has taken it, which does not mean
    // the peer has received it. An empty queue succeeds at once.
    if (code == kSuccess)
        code = WriteWithToken(lock, true, written_ + queuedBytes_, true);
    SetCode(status, code);
}

void XTSocket::GetProperty(qv::vks::VarData& value, std::uint32_t id, qv::vks::Status& status)
{
    transport::Endpoint local, peer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) {
            status.SetFailure(kClosed);
            return;
        }
        if (!haveEndpoints_) {
            status.SetFailure(kNotConnected);
            return;
        }
        local = local_;
        peer = peer_;
    }
    try {
        switch (id) {
        case qv::veltoXT::kXTPropertyHostPort:
            StoreNumber(value, local.port);
            break;
        case qv::veltoXT::kXTPropertyPeerPort:
            StoreNumber(value, peer.port);
            break;
        case qv::veltoXT::kXTPropertyHostAddress:
            XTStringValue::Store(value, DottedAddress(local.ipv4));
            break;
        case qv::veltoXT::kXTPropertyPeerAddress:
            XTStringValue::Store(value, DottedAddress(peer.ipv4));
            break;
        default:
            status.SetFailure(kInvalidArgument);
            return;
        }
        status.SetSuccess();
    } catch (const std::bad_alloc&) {
        status.SetFailure(kOutOfMemory);
    }
}

void XTSocket::Close(qv::vks::Status& status)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        WakeLocked();
    }
    changed_.notify_all();
    status.SetSuccess();
}

void XTSocket::ReportState(std::uint32_t state, std::uint32_t code)
{
    if (closed_)
        return;
    qv::vks::Status stateStatus;
    SetCode(stateStatus, code);
    qv::vks::Status status;
    try {
        owner_->OnStateChange(state, stateStatus, status);
    } catch (const std::exception& e) {
        // As for a message: reported, and the connection goes on.
        qv::vks::exception::ReportUnexpectedException(e, QV_SOURCE, __LINE__);
    } catch (...) {
        qv::vks::osdep::ReleaseAssert("unknown exception from the socket owner's OnStateChange", QV_SOURCE, __LINE__);
    }
}

void XTSocket::Reserved3(qv::vks::Status& status) { status.SetFailure(kNotImplemented); }
void XTSocket::Reserved5(qv::vks::Status& status) { status.SetFailure(kNotImplemented); }
void XTSocket::Reserved6(qv::vks::Status& status) { status.SetFailure(kNotImplemented); }
void XTSocket::Reserved7(qv::vks::Status& status) { status.SetFailure(kNotImplemented); }

}  // namespace qvvxtcor
