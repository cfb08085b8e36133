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
constexpr std::int32_t kCutShort = static_cast<std::int32_t>(qv::vks::exception::kCodeDeserializationError);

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
    : reconnect_(false),
      owner_(&owner),
      replyEvent_(false, false),
      awaiting_(Awaiting::Nothing),
      expectedPath_(L" "),
      resolved_(false),
      replyStatus_(0),
      timeoutMs_(timeoutMs == 0 ? kNoLimit : timeoutMs),
      sink_(nullptr),
      needVersionOffer_(1),
      version_(1)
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
    Disconnect();
    address_.machine = machine;
    address_.process = process;
    MakeSocket();
}

void BrowserConn::MakeSocket()
{
    reconnect_ = false;
    const qv::vks::RefPtr<BrowserConnSink> sink(new BrowserConnSink(*this));
    {
        qv::vks::osdep::CriticalSectionGuard guard(deliveryLock_);
        sink_ = sink.get();
    }
    Status status;
    socket_ = compat::CreateClientSocket(address_, nullptr, sink.get(), true, status);
}

void BrowserConn::Disconnect()
{
    qv::vks::RefPtr<compat::ClientSocket> socket;
    socket.swap(socket_);
    if (socket) {
        Status status;
        socket->Close(status);
    }
    // A delivery of the closed socket already being handled ends before this (a client callback
    // made for a change notice may still run: it holds no lock); later ones are refused.
    qv::vks::osdep::CriticalSectionGuard guard(deliveryLock_);
    sink_ = nullptr;
}

std::int32_t BrowserConn::SendRequest(std::uint8_t type, const wchar_t* path, const wchar_t* itemPath)
{
    if (!socket_ && reconnect_)
        MakeSocket();  // the same target after a time-out: connect afresh
    if (!socket_)
        return kConnectionLost;  // no target was ever reached: nothing can be sent
    std::int32_t outcome = 0;
    if (needVersionOffer_.load()) {
        static const std::uint8_t kVersionOffer[] = {kMsgVersionOffer, 2, 1, 2};
        if (!SendAndWait(kVersionOffer, sizeof kVersionOffer, Awaiting::VersionChoice, outcome))
            return outcome;
    }
    std::vector<std::uint8_t> request;
    request.push_back(type);
    PutU16(request, 1);
    const std::size_t pathLength = path ? std::wcslen(path) : 0;
    WriteWireString(request, path, pathLength);
    {
        qv::vks::osdep::CriticalSectionGuard guard(lock_);
        expectedPath_.assign(path ? path : L"", qv::vks::NumericCast<std::uint32_t>(pathLength));
        resolved_ = false;
    }
    if (itemPath != nullptr)
        WriteWireString(request, itemPath, std::wcslen(itemPath));
    SendAndWait(request.data(), qv::vks::NumericCast<std::uint32_t>(request.size()), Awaiting::Reply, outcome);
    return outcome;
}

ResolveOutcome BrowserConn::ResolveProcess(const wchar_t* path)
{
    ResolveOutcome result;
    result.status = SendRequest(kMsgResolveProcess, path, nullptr);
    qv::vks::osdep::CriticalSectionGuard guard(lock_);
    if (resolved_) {
        result.resolved = true;
        result.resolution = resolution_;
    }
    return result;
}

bool BrowserConn::SendAndWait(const std::uint8_t* message, std::uint32_t size, Awaiting awaiting, std::int32_t& outcome)
{
    {
        // Together under lock_, so that a loss reported meanwhile either lands before the wait
        // starts (and is not this wait's) or releases this wait with its own status.
        qv::vks::osdep::CriticalSectionGuard guard(lock_);
        replyEvent_.Reset();
        replyStatus_ = 0;
        awaiting_ = awaiting;
    }
    Status status;
    socket_->SendWait(compat::BufferView(message, size), true, timeoutMs_, status);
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
        awaiting_ = Awaiting::Nothing;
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
    return outcome != kConnectionLost;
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
            HandleMessage(data.data, data.size);
    } catch (const qv::vks::exception::DeserializationError&) {
        // A message cut outside a record: what was appended stays, the waiter times out.
    } catch (const std::exception& e) {
        qv::vks::exception::ReportUnexpectedException(e, QV_SOURCE, __LINE__);
    }
}

void BrowserConn::HandleMessage(const std::uint8_t* data, std::uint32_t size)
{
    WireReader reader(data, size);
    const std::uint8_t type = reader.ReadU8();  // an empty message is a deserialization error
    switch (type) {
    case kMsgVersionChoice:
        HandleVersionChoice(reader);
        break;
    case kMsgRecordList17:
    case kMsgRecordList19:
        HandleRecordList(reader);
        break;
    case kMsgResolution:
        HandleResolution(reader);
        break;
    default:
        break;  // not ours
    }
}

void BrowserConn::HandleVersionChoice(WireReader& reader)
{
    reader.ReadU8();
    const std::uint8_t version = reader.ReadU8();
    qv::vks::osdep::CriticalSectionGuard guard(lock_);
    version_ = version;
    needVersionOffer_ = 0;
    // Only an offer in flight is answered: a late choice never ends a later request.
    if (awaiting_ == Awaiting::VersionChoice) {
        awaiting_ = Awaiting::Nothing;
        replyEvent_.Set();
    }
}

void BrowserConn::HandleRecordList(WireReader& reader)
{
    const StringBase<> echo = ToString(ReadTaggedWireString(reader));
    std::int32_t status = reader.ReadI32();
    const std::uint8_t version = version_.load();
    if (status >= 0 && (version == 1 || version == 2)) {
        const std::uint16_t count = reader.ReadU16();
        // A record takes at least its fixed part: a count beyond what the bytes can hold
        // reserves no more than they can.
        owner_->ReserveRecords(std::min<std::uint32_t>(count, static_cast<std::uint32_t>(reader.Remaining() / 68)));
        // A list cut short keeps the records that arrived and ends its request as a failure.
        RecordBatch batch(*owner_, count);
        std::uint32_t i = 0;
        bool cut = false;
        for (; i < count && !reader.AtEnd(); ++i) {
            OwnedBrowseRecord rec;
            std::size_t next = 0;
            if (version == 2) {
                std::uint32_t framed = 0;
                try {
                    framed = reader.ReadU32();
                } catch (const qv::vks::exception::DeserializationError&) {
                    cut = true;
                    break;  // not even the length word: no record begins here
                }
                next = reader.Position() + framed;
            }
            // Out of memory: what was read of this record goes with rec.
            const bool whole = ReadWireRecord(reader, rec.Get());
            batch.Add(std::move(rec));
            cut = cut || !whole;
            if (version == 2) {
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
        if (cut || i < count)
            status = kCutShort;
    }
    EndRequestIfAwaited(echo, status);
}

void BrowserConn::HandleResolution(WireReader& reader)
{
    const StringBase<> echo = ToString(ReadTaggedWireString(reader));
    const std::int32_t status = reader.ReadI32();
    if (status >= 0) {
        const std::uint8_t flags = reader.ReadU8();
        const StringBase<> machine = ToString(ReadTaggedWireString(reader));
        const StringBase<> process = ToString(ReadTaggedWireString(reader));
        const StringBase<> service = ToString(ReadTaggedWireString(reader));
        StringBase<> itemPath;
        if (flags & 1)
            itemPath = ToString(ReadTaggedWireString(reader));
        if (!machine.empty() && !process.empty() && !service.empty()) {
            const ProcessResolution resolution{machine, process, service, itemPath};
            EndRequestIfAwaited(echo, status, &resolution);
            return;
        }
    }
    EndRequestIfAwaited(echo, status);
}

void BrowserConn::EndRequestIfAwaited(const StringBase<>& echo, std::int32_t status,
                                      const ProcessResolution* resolution)
{
    qv::vks::osdep::CriticalSectionGuard guard(lock_);
    if (awaiting_ == Awaiting::Reply && echo == expectedPath_) {
        awaiting_ = Awaiting::Nothing;  // the first matching reply ends the request
        if (resolution) {
            resolution_ = *resolution;
            resolved_ = true;
        }
        replyStatus_ = status;
        replyEvent_.Set();
    }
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
