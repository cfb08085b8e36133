#define QV_SOURCE "browser\\BrowserConn"

#include "browser/BrowserConn.h"

#include <algorithm>
#include <cwchar>
#include <exception>
#include <new>
#include <utility>
#include <vector>

#include "browser/BrowserConnSink.h"
#include "browser/WireRecord.h"
#include "qv/veltoXT/compat/ConnectionState.h"
#include "qv/veltoXT/compat/ResultCodes.h"
#include "qv/veltoXT/compat/wire/WireReader.h"
#include "qv/veltoXT/compat/wire/WireString.h"
#include "qv/vks/NumericCast.h"
#include "qv/vks/exception/Exception.h"
#include "qv/vks/exception/ReportUnexpectedException.h"
#include "qv/vks/exception/ResultCodes.h"
#include "qv/vks/osdep/ReleaseAssert.h"

namespace skbrow {

namespace compat = qv::veltoXT::compat;
using compat::CopyWireText;
using compat::ReadTaggedWireString;
using compat::WireReader;
using compat::WireText;
using compat::WriteWireString;
using qv::vks::StringBase;
using qv::vks::Status;

namespace {

constexpr std::uint32_t kNoLimit = 0xFFFFFFFFu;
constexpr std::int32_t kConnectionLost = static_cast<std::int32_t>(compat::kCodeNotConnected);
constexpr std::int32_t kTimedOut = static_cast<std::int32_t>(compat::kCodeTimedOut);
constexpr std::int32_t kAborted = static_cast<std::int32_t>(compat::kCodeAbort);
constexpr std::int32_t kCutShort = static_cast<std::int32_t>(qv::vks::exception::kCodeDeserializationError);
// A framing we cannot read was chosen: nothing the service sends can be decoded.
constexpr std::int32_t kUnreadable = kCutShort;

constexpr const char* kDroppedReply = "a reply that no request awaits was dropped";

// The records of one reply on their way to the owner, handed over kSize at a time: the owner's
// lock is taken once per batch. What was added reaches the owner before the batch goes, also
// when an exception leaves (unless memory runs out, when those records free themselves).
class RecordBatch {
public:
    static constexpr std::size_t kSize = 256;

    RecordBatch(IBrowserConnOwner& owner, std::size_t count)
        : owner_(owner)
    {
        recs_.reserve(std::min(count, kSize));
    }
    ~RecordBatch()
    {
        try {
            Flush();
        } catch (const std::bad_alloc&) {
        }
    }
    RecordBatch(const RecordBatch&) = delete;
    RecordBatch& operator=(const RecordBatch&) = delete;

    void Add(OwnedBrowseRecord&& rec)
    {
        recs_.push_back(std::move(rec));  // within the reservation: cannot fail
        if (recs_.size() == kSize)
            Flush();
    }
    void Flush()
    {
        if (recs_.empty())
            return;
        owner_.AppendRecords(recs_);  // all or none
        recs_.clear();
    }

private:
    IBrowserConnOwner& owner_;
    std::vector<OwnedBrowseRecord> recs_;
};

StringBase<> ToString(const WireText& text)
{
    StringBase<> s(text.Length(), L'\0');
    CopyWireText(text, s.begin());
    return s;
}

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

}  // namespace

BrowserConn::BrowserConn(IBrowserConnOwner& owner, const wchar_t* service, std::uint32_t timeoutMs)
    : aborted_(false),
      reconnect_(false),
      owner_(&owner),
      replyEvent_(false, false),
      awaiting_(Awaiting::Nothing),
      replyEventClear_(true),
      expectedPath_(L" "),
      awaitingList_(false),
      listCut_(false),
      resolved_(false),
      replyStatus_(0),
      timeoutMs_(timeoutMs == 0 ? kNoLimit : timeoutMs),
      sink_(nullptr),
      framingRefused_(false),
      dropReported_(false),
      needVersionOffer_(1),
      version_(kFramingPlain)
{
    address_.service = service;
    owner_->AddConnRef();
}

BrowserConn::~BrowserConn()
{
    socket_.reset();
    owner_->ReleaseConnRef();
}

void BrowserConn::SetTarget(const StringBase<>& machine, const StringBase<>& process)
{
    if (machine == address_.machine && process == address_.process)
        return;
    // Another process of the same machine: the machine's service query outlives the old socket,
    // so the new one looks the service up in its answer instead of asking the machine again.
    qv::vks::RefPtr<compat::IServiceQuery> query;
    if (machine == address_.machine) {
        const qv::vks::RefPtr<compat::ClientSocket> old = CurrentSocket();
        if (old)
            query = old->GetQuery();
    }
    Disconnect();
    address_.machine = machine;
    address_.process = process;
    MakeSocket();
}

void BrowserConn::MakeSocket()
{
    reconnect_ = false;
    if (aborted_.load())
        return;
    const qv::vks::RefPtr<BrowserConnSink> sink(new BrowserConnSink(*this));
    {
        qv::vks::osdep::CriticalSectionGuard guard(deliveryLock_);
        sink_ = sink.get();
        framingRefused_ = false;
        dropReported_ = false;
    }
    Status status;
    qv::vks::RefPtr<compat::ClientSocket> socket =
        compat::CreateClientSocket(address_, nullptr, sink.get(), true, status);
    {
        // Abort sets aborted_ before it takes the socket: either it finds this one, or we see
        // the flag and close it ourselves.
        qv::vks::osdep::CriticalSectionGuard guard(socketLock_);
        if (!aborted_.load()) {
            socket_.swap(socket);
            return;
        }
    }
    CloseSocket(std::move(socket));
}

qv::vks::RefPtr<compat::ClientSocket> BrowserConn::CurrentSocket()
{
    qv::vks::osdep::CriticalSectionGuard guard(socketLock_);
    return socket_;
}

void BrowserConn::CloseSocket(qv::vks::RefPtr<compat::ClientSocket> socket)
{
    if (socket) {
        Status status;
        socket->Close(status);
    }
    // A delivery of the closed socket already being handled ends before this (a client callback
    // made for a change notice may still run: it holds no lock); later ones are refused.
    qv::vks::osdep::CriticalSectionGuard guard(deliveryLock_);
    sink_ = nullptr;
}

void BrowserConn::Disconnect()
{
    qv::vks::RefPtr<compat::ClientSocket> socket;
    {
        qv::vks::osdep::CriticalSectionGuard guard(socketLock_);
        socket.swap(socket_);
    }
    CloseSocket(std::move(socket));
}

void BrowserConn::Abort()
{
    aborted_ = true;
    Disconnect();  // its 6 ends the wait in flight; a request between waits finds no socket
}

std::int32_t BrowserConn::SendRequest(std::uint8_t type, const wchar_t* path, const wchar_t* itemPath)
{
    if (CurrentSocket() && FramingRefused()) {
        // Its service chose a framing we cannot read since the last request: connect afresh.
        Disconnect();
        reconnect_ = true;
    }
    if (reconnect_ && !CurrentSocket())
        MakeSocket();  // the same target after a time-out: connect afresh
    if (!CurrentSocket())
        return aborted_.load() ? kAborted : kConnectionLost;  // no target reached: nothing is sent
    std::int32_t outcome = 0;
    if (needVersionOffer_.load()) {
        static const std::uint8_t kVersionOffer[] = {kMsgVersionOffer, 2, kFramingPlain, kFramingLengthPrefixed};
        {
            qv::vks::osdep::CriticalSectionGuard guard(lock_);
            StartWait(Awaiting::VersionChoice);
        }
        if (!SendAndWait(kVersionOffer, sizeof kVersionOffer, outcome))
            return outcome;
    }
    std::vector<std::uint8_t> request;
    request.push_back(type);
    PutU16(request, 1);
    WriteWireString(request, path, path ? std::wcslen(path) : 0);
    if (itemPath != nullptr)
        WriteWireString(request, itemPath, std::wcslen(itemPath));
    AwaitReply(type, path);
    SendAndWait(request.data(), qv::vks::NumericCast<std::uint32_t>(request.size()), outcome);
    return outcome;
}

void BrowserConn::AwaitReply(std::uint8_t type, const wchar_t* path)
{
    const std::uint32_t length = qv::vks::NumericCast<std::uint32_t>(path ? std::wcslen(path) : 0);
    qv::vks::osdep::CriticalSectionGuard guard(lock_);
    expectedPath_.assign(path ? path : L"", length);
    awaitingList_ = type != kMsgResolveProcess;
    listCut_ = false;
    resolved_ = false;
    StartWait(Awaiting::Reply);
}

void BrowserConn::StartWait(Awaiting awaiting)
{
    // Together under lock_, so that a loss reported meanwhile either lands before the wait
    // starts (and is not this wait's) or releases this wait with its own status.
    if (!replyEventClear_)
        replyEvent_.Reset();
    replyEventClear_ = false;
    replyStatus_ = 0;
    awaiting_ = awaiting;
}

ResolveOutcome BrowserConn::ResolveProcess(const wchar_t* path)
{
    ResolveOutcome result;
    result.status = SendRequest(kMsgResolveProcess, path, nullptr);
    qv::vks::osdep::CriticalSectionGuard guard(lock_);
    if (result.status >= 0 && resolved_) {
        result.resolved = true;
        result.resolution = resolution_;
    }
    return result;
}

bool BrowserConn::SendAndWait(const std::uint8_t* message, std::uint32_t size, std::int32_t& outcome)
{
    // Held for the call: an Abort meanwhile closes the socket under us but cannot free it.
    const qv::vks::RefPtr<compat::ClientSocket> socket = CurrentSocket();
    Status status;
    if (socket)
        socket->SendWait(compat::BufferView(message, size), true, timeoutMs_, status);
    else
        status.SetFailure(compat::kCodeSocketClosed);  // aborted since the request began
    bool signalled = false;
    if (!status.Failed()) {
        try {
            signalled = replyEvent_.Wait(timeoutMs_);
        } catch (const qv::vks::exception::Exception&) {
            signalled = false;
        }
    }
    {
        qv::vks::osdep::CriticalSectionGuard guard(lock_);
        // A wait that took the Set consumed it (auto-reset); a request still awaited saw none.
        // Otherwise a Set came after the wait ended and is left for the next StartWait to clear.
        replyEventClear_ = signalled || awaiting_ != Awaiting::Nothing;
        awaiting_ = Awaiting::Nothing;
    }
    // Deliveries run one at a time under deliveryLock_, and each decides under lock_ whether what
    // it brings belongs to the request in flight, then hands the records over without lock_. One
    // that took a reply for this request before awaiting_ was cleared above (the wait may have
    // ended by a loss or the time-out meanwhile) has handed over all its records once we hold
    // deliveryLock_ here; any later one finds nothing awaited and drops what it brings. So no
    // record of this request reaches the owner's list after we return, when the browser may
    // clear it for its next browse, and none of another reply reaches it before the next request
    // is in flight.
    const bool refused = FramingRefused();
    if (aborted_.load() && (status.Failed() || !signalled || replyStatus_.load() == kConnectionLost)) {
        // Closed under the request by the owner's last Release: not a loss of the connection.
        outcome = kAborted;
        return false;
    }
    if (status.Failed()) {
        outcome = status.Code();
        return false;
    }
    if (!signalled) {
        // The connection is in an unknown state: its answer may still come. Drop it, so that
        // nothing of this request reaches a later one; the next request connects afresh.
        outcome = kTimedOut;
        Disconnect();
        reconnect_ = true;
        return false;
    }
    outcome = replyStatus_.load();
    if (refused) {
        // Nothing this connection brings can be read any more: drop it, and the next request
        // connects afresh and offers the versions again.
        Disconnect();
        reconnect_ = true;
        if (outcome >= 0)
            outcome = kUnreadable;
        return false;
    }
    return outcome != kConnectionLost;
}

bool BrowserConn::FramingRefused()
{
    qv::vks::osdep::CriticalSectionGuard guard(deliveryLock_);
    return framingRefused_;
}

void BrowserConn::OnReceive(const compat::BufferView& data, Status& status)
{
    status.SetSuccess();
    Receive(nullptr, data);
}

void BrowserConn::ReceiveFrom(const BrowserConnSink* sink, const compat::BufferView& data, Status& status)
{
    status.SetSuccess();
    Receive(sink, data);
}

void BrowserConn::Receive(const BrowserConnSink* sink, const compat::BufferView& data)
{
    bool report = false;
    try {
        if (data.size != 0 && (data.data[0] == kMsgChangeNotice21 || data.data[0] == kMsgChangeNotice23)) {
            bool current;
            {
                qv::vks::osdep::CriticalSectionGuard guard(deliveryLock_);
                current = Current(sink);
            }
            if (current)
                owner_->OnServiceChanged();  // the client's callback: no lock of ours or the socket's held
            return;
        }
        qv::vks::osdep::CriticalSectionGuard guard(deliveryLock_);
        if (Current(sink))
            report = HandleMessage(data.data, data.size);
    } catch (const qv::vks::exception::DeserializationError&) {
        // A message cut outside a record: what was appended stays, the waiter times out.
    } catch (const std::exception& e) {
        qv::vks::exception::ReportUnexpectedException(e, QV_SOURCE, __LINE__);
    }
    // Without deliveryLock_: a message box may wait for the user.
    if (report)
        qv::vks::osdep::ReleaseAssert(kDroppedReply, QV_SOURCE, __LINE__);
}

bool BrowserConn::HandleMessage(const std::uint8_t* data, std::uint32_t size)
{
    WireReader reader(data, size);
    const std::uint8_t type = reader.ReadU8();  // an empty message is a deserialization error
    switch (type) {
    case kMsgVersionChoice:
        return HandleVersionChoice(reader);
    case kMsgRecordList17:
    case kMsgRecordList19:
        return HandleRecordList(reader);
    case kMsgResolution:
        return HandleResolution(reader);
    default:
        return false;  // not ours
    }
}

bool BrowserConn::HandleVersionChoice(WireReader& reader)
{
    reader.ReadU8();
    const std::uint8_t version = reader.ReadU8();
    const bool readable = version == kFramingPlain || version == kFramingLengthPrefixed;
    if (!readable)
        framingRefused_ = true;  // the browsing thread drops this connection
    qv::vks::osdep::CriticalSectionGuard guard(lock_);
    if (readable) {
        version_ = version;
        needVersionOffer_ = 0;
    } else {
        needVersionOffer_ = 1;
    }
    // Only an offer in flight is answered: a late choice never ends a later request. A framing we
    // cannot read ends whatever is in flight, since nothing more of it could be read.
    if (awaiting_ == Awaiting::VersionChoice || (!readable && awaiting_ != Awaiting::Nothing)) {
        awaiting_ = Awaiting::Nothing;
        if (!readable)
            replyStatus_ = kUnreadable;
        replyEvent_.Set();
    }
    return false;
}

BrowserConn::ListPart BrowserConn::ClaimList(const StringBase<>& echo)
{
    qv::vks::osdep::CriticalSectionGuard guard(lock_);
    if (awaiting_ != Awaiting::Reply)
        return ListPart::None;
    if (echo == expectedPath_)
        return awaitingList_ ? ListPart::Last : ListPart::StatusOnly;
    if (echo.empty() && awaitingList_)
        return ListPart::Continuation;
    return ListPart::None;
}

bool BrowserConn::HandleRecordList(WireReader& reader)
{
    const StringBase<> echo = ToString(ReadTaggedWireString(reader));
    // Holds for the whole delivery: the request in flight cannot end meanwhile without the
    // browsing thread waiting for this delivery (SendAndWait), nor can the next one start.
    const ListPart part = ClaimList(echo);
    if (part == ListPart::None)
        return NoteDropped();
    std::int32_t status = 0;
    bool cut = false;
    try {
        status = reader.ReadI32();
        if (status >= 0 && part != ListPart::StatusOnly)
            cut = AppendListRecords(reader);
    } catch (const qv::vks::exception::DeserializationError&) {
        if (part == ListPart::Continuation)
            MarkListCut();  // this chunk's records are lost: the list cannot end whole
        throw;
    }
    if (part == ListPart::Continuation) {
        if (cut)
            MarkListCut();
        return false;  // only the last reply ends the request
    }
    EndRequestIfAwaited(echo, cut ? kCutShort : status);
    return part == ListPart::StatusOnly && status >= 0 && NoteDropped();
}

bool BrowserConn::AppendListRecords(WireReader& reader)
{
    const bool framed = version_.load() == kFramingLengthPrefixed;
    const std::uint16_t count = reader.ReadU16();
    // A record takes at least its fixed part: a count beyond what the bytes can hold
    // reserves no more than they can.
    owner_->ReserveRecords(
        std::min<std::uint32_t>(count, static_cast<std::uint32_t>(reader.Remaining() / kWireRecordFixedSize)));
    // A list cut short keeps the records that arrived and ends its request as a failure.
    RecordBatch batch(*owner_, count);
    std::uint32_t i = 0;
    bool cut = false;
    for (; i < count && !reader.AtEnd(); ++i) {
        OwnedBrowseRecord rec;
        std::size_t next = 0;
        if (framed) {
            std::uint32_t length = 0;
            try {
                length = reader.ReadU32();
            } catch (const qv::vks::exception::DeserializationError&) {
                cut = true;
                break;  // not even the length word: no record begins here
            }
            next = reader.Position() + length;
        }
        // Out of memory: what was read of this record goes with rec.
        const bool whole = ReadWireRecord(reader, rec.Get());
        batch.Add(std::move(rec));
        cut = cut || !whole;
        if (framed) {
            // The next record starts where the framing says, whatever this one consumed.
            if (next > reader.Position() + reader.Remaining()) {
                cut = true;
                break;
            }
            reader.Seek(next);
        } else if (!whole) {
            break;  // unframed: where the next record would start is unknown
        }
    }
    batch.Flush();  // before the request ends
    return cut || i < count;
}

void BrowserConn::MarkListCut()
{
    qv::vks::osdep::CriticalSectionGuard guard(lock_);
    listCut_ = true;
}

bool BrowserConn::HandleResolution(WireReader& reader)
{
    const StringBase<> echo = ToString(ReadTaggedWireString(reader));
    const std::int32_t status = reader.ReadI32();
    bool ended;
    if (status >= 0) {
        const std::uint8_t flags = reader.ReadU8();
        const StringBase<> machine = ToString(ReadTaggedWireString(reader));
        const StringBase<> process = ToString(ReadTaggedWireString(reader));
        const StringBase<> service = ToString(ReadTaggedWireString(reader));
        StringBase<> itemPath;
        if (flags & 1)
            itemPath = ToString(ReadTaggedWireString(reader));
        const ProcessResolution resolution{machine, process, service, itemPath};
        const bool named = !machine.empty() && !process.empty() && !service.empty();
        ended = EndRequestIfAwaited(echo, status, named ? &resolution : nullptr);
    } else {
        ended = EndRequestIfAwaited(echo, status);
    }
    return !ended && NoteDropped();
}

bool BrowserConn::EndRequestIfAwaited(const StringBase<>& echo, std::int32_t status,
                                      const ProcessResolution* resolution)
{
    qv::vks::osdep::CriticalSectionGuard guard(lock_);
    if (awaiting_ != Awaiting::Reply || !(echo == expectedPath_))
        return false;
    awaiting_ = Awaiting::Nothing;  // the first matching reply ends the request
    if (resolution) {
        resolution_ = *resolution;
        resolved_ = true;
    }
    // A list that lost records in an earlier chunk ends as cut, whatever its last reply says.
    replyStatus_ = listCut_ && awaitingList_ ? kCutShort : status;
    replyEvent_.Set();
    return true;
}

bool BrowserConn::NoteDropped()
{
    if (dropReported_)
        return false;
    dropReported_ = true;
    return true;
}

void BrowserConn::OnStateChange(std::uint32_t state, const Status& /*stateStatus*/, Status& status)
{
    status.SetSuccess();
    if (state == compat::kStateFailed) {
        needVersionOffer_ = 1;
        // Ends the wait in flight, if any; a loss between requests releases nothing, so that it
        // cannot end the next request's wait with a status that was never its own.
        qv::vks::osdep::CriticalSectionGuard guard(lock_);
        if (awaiting_ == Awaiting::Nothing)
            return;
        awaiting_ = Awaiting::Nothing;
        replyStatus_ = kConnectionLost;
        try {
            replyEvent_.Set();
        } catch (const std::exception& e) {
            qv::vks::exception::ReportUnexpectedException(e, QV_SOURCE, __LINE__);
        }
    }
}

void BrowserConn::OnNotify(std::uintptr_t /*value*/, Status& status) { status.SetSuccess(); }

}  // namespace skbrow
