#define QV_SOURCE "browser\\BrowserConn"

#include "browser/BrowserConn.h"

#include <algorithm>
#include <cwchar>
#include <exception>
#include <new>
#include <utility>
#include <vector>

#include "browser/WireRecord.h"
#include "qv/veltoXT/compat/ConnectionState.h"
#include "qv/veltoXT/compat/ResultCodes.h"
#include "qv/veltoXT/compat/wire/WireReader.h"
#include "qv/veltoXT/compat/wire/WireString.h"
#include "qv/vks/NumericCast.h"
#include "qv/vks/exception/Exception.h"
#include "qv/vks/exception/ReportUnexpectedException.h"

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
    : owner_(&owner),
      replyEvent_(false, false),
      expectedPath_(L" "),
      resolved_(false),
      replyStatus_(0),
      timeoutMs_(timeoutMs == 0 ? kNoLimit : timeoutMs),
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
    Status status;
    socket_ = compat::CreateClientSocket(address_, nullptr, this, true, status);
}

void BrowserConn::Disconnect()
{
    qv::vks::RefPtr<compat::ClientSocket> socket;
    socket.swap(socket_);
    if (socket) {
        Status status;
        socket->Close(status);
    }
}

std::int32_t BrowserConn::SendRequest(std::uint8_t type, const wchar_t* path, const wchar_t* itemPath)
{
    if (!socket_)
        return kConnectionLost;  // no target was ever reached: nothing can be sent
    std::int32_t outcome = 0;
    if (needVersionOffer_.load()) {
        static const std::uint8_t kVersionOffer[] = {kMsgVersionOffer, 2, 1, 2};
        if (!SendAndWait(kVersionOffer, sizeof kVersionOffer, outcome))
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
    SendAndWait(request.data(), qv::vks::NumericCast<std::uint32_t>(request.size()), outcome);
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

bool BrowserConn::SendAndWait(const std::uint8_t* message, std::uint32_t size, std::int32_t& outcome)
{
    replyEvent_.Reset();
    replyStatus_ = 0;
    Status status;
    socket_->SendWait(compat::BufferView(message, size), true, timeoutMs_, status);
    if (status.Failed()) {
        outcome = status.Code();
        return false;
    }
    bool signalled = false;
    try {
        signalled = replyEvent_.Wait(timeoutMs_);
    } catch (const qv::vks::exception::Exception&) {
        signalled = false;
    }
    if (!signalled) {
        outcome = kTimedOut;
        return false;
    }
    outcome = replyStatus_.load();
    return outcome != kConnectionLost;
}

void BrowserConn::OnReceive(const compat::BufferView& data, Status& status)
{
    status.SetSuccess();
    try {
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
        reader.ReadU8();
        version_ = reader.ReadU8();
        needVersionOffer_ = 0;
        replyEvent_.Set();
        break;
    case kMsgRecordList17:
    case kMsgRecordList19:
        HandleRecordList(reader);
        break;
    case kMsgResolution:
        HandleResolution(reader);
        break;
    case kMsgChangeNotice21:
    case kMsgChangeNotice23:
        owner_->OnServiceChanged();
        break;
    default:
        break;  // not ours
    }
}

void BrowserConn::HandleRecordList(WireReader& reader)
{
    const StringBase<> echo = ToString(ReadTaggedWireString(reader));
    const std::int32_t status = reader.ReadI32();
    const std::uint8_t version = version_.load();
    if (status >= 0 && (version == 1 || version == 2)) {
        const std::uint16_t count = reader.ReadU16();
        // A record takes at least its fixed part: a count beyond what the bytes can hold
        // reserves no more than they can.
        owner_->ReserveRecords(std::min<std::uint32_t>(count, static_cast<std::uint32_t>(reader.Remaining() / 68)));
        for (std::uint32_t i = 0; i < count && !reader.AtEnd(); ++i) {
            OwnedBrowseRecord rec;
            std::size_t next = 0;
            if (version == 2) {
                std::uint32_t framed = 0;
                try {
                    framed = reader.ReadU32();
                } catch (const qv::vks::exception::DeserializationError&) {
                    break;  // not even the length word: no record begins here
                }
                next = reader.Position() + framed;
            }
            // Out of memory: what was read of this record goes with rec.
            const bool whole = ReadWireRecord(reader, rec.Get());
            owner_->AppendRecord(std::move(rec));
            if (version == 2) {
                // The next record starts where the framing says, whatever this one consumed.
                if (next > reader.Position() + reader.Remaining())
                    break;
                reader.Seek(next);
            } else if (!whole) {
                break;  // unframed: where the next record would start is unknown
            }
        }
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
    if (echo == expectedPath_) {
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
        replyStatus_ = kConnectionLost;
        needVersionOffer_ = 1;
        try {
            replyEvent_.Set();
        } catch (const std::exception& e) {
            qv::vks::exception::ReportUnexpectedException(e, QV_SOURCE, __LINE__);
        }
    }
}

void BrowserConn::OnNotify(std::uintptr_t /*value*/, Status& status) { status.SetSuccess(); }

}  // namespace skbrow
