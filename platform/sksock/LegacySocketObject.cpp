#include "platform/sksock/LegacySocketObject.h"

#include "platform/sksock/ReceiverSink.h"
#include "platform/sksock/ResultCodes.h"

#include <cstring>
#include <cwchar>
#include <new>

namespace sksock {

using qv::veltoXT::compat::IVeltoSocketReceiver;

std::int32_t LegacySocketObject::Create(const wchar_t* machine, const wchar_t* process, const wchar_t* service,
                                        IVeltoSocketReceiver* receiver, bool noBlock, LegacySocketObject** out) noexcept
{
    std::shared_ptr<ReceiverSink> sink;
    try {
        sink = std::make_shared<ReceiverSink>(receiver);
    } catch (...) {
        receiver->Release();
        return kOutOfMemory;
    }
    try {
        auto connection = ClientConnection::Start(ConnectTarget{machine, process, service}, std::move(sink));
        LegacySocketObject* socket = new (std::nothrow) LegacySocketObject(connection, noBlock);
        if (socket == nullptr) {
            connection->Close();
            return kOutOfMemory;
        }
        *out = socket;
        return kSuccess;
    } catch (...) {
        return kOutOfMemory;
    }
}

LegacySocketObject::~LegacySocketObject() { connection_->Close(); }

HRESULT STDMETHODCALLTYPE LegacySocketObject::QueryInterface(REFIID iid, void** out)
{
    if (out == nullptr)
        return kNullPointer;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, qv::veltoXT::compat::IID_IVeltoClientSocket) ||
        (noBlock_ && IsEqualIID(iid, qv::veltoXT::compat::IID_IVeltoClientSocketNoBlock))) {
        *out = static_cast<qv::veltoXT::compat::IVeltoClientSocketNoBlock*>(this);
        AddRef();
        return kSuccess;
    }
    *out = nullptr;
    return kNoInterface;
}

ULONG STDMETHODCALLTYPE LegacySocketObject::AddRef() { return ++refs_; }

ULONG STDMETHODCALLTYPE LegacySocketObject::Release()
{
    ULONG left = --refs_;
    if (left == 0)
        delete this;
    return left;
}

HRESULT STDMETHODCALLTYPE LegacySocketObject::Reserved3() { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE LegacySocketObject::Reserved5() { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE LegacySocketObject::Reserved6() { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE LegacySocketObject::Reserved9() { return E_NOTIMPL; }

int32_t STDMETHODCALLTYPE LegacySocketObject::Send(const void* data, uint32_t length, uint32_t timeoutMs)
{
    try {
        return connection_->Send(static_cast<const std::uint8_t*>(data), length, timeoutMs);
    } catch (...) {
        return kOutOfMemory;
    }
}

bool STDMETHODCALLTYPE LegacySocketObject::GetProperty(const wchar_t* name, qv::vks::SharedBuffer& value)
{
    if (name == nullptr)
        return false;
    transport::Endpoint local, peer;
    if (!connection_->Endpoints(local, peer))
        return false;
    std::uint8_t bytes[4];
    std::uint32_t size = 0;
    if (std::wcscmp(name, L"HOST_IP_ADDRESS") == 0 || std::wcscmp(name, L"PEER_IP_ADDRESS") == 0) {
        std::uint32_t ip = name[0] == L'H' ? local.ipv4 : peer.ipv4;
        std::memcpy(bytes, &ip, 4);
        size = 4;
    } else if (std::wcscmp(name, L"HOST_UDP_PORT") == 0 || std::wcscmp(name, L"PEER_UDP_PORT") == 0) {
        std::uint16_t port = name[0] == L'H' ? local.port : peer.port;
        std::memcpy(bytes, &port, 2);
        size = 2;
    } else {
        return false;
    }
    try {
        qv::vks::SharedBuffer out;
        out.append(bytes, size);
        value = out;
        return true;
    } catch (...) {
        return false;
    }
}

void STDMETHODCALLTYPE LegacySocketObject::Close() { connection_->Close(); }

void STDMETHODCALLTYPE LegacySocketObject::Flush() { connection_->Flush(); }

int32_t STDMETHODCALLTYPE LegacySocketObject::SendNoBlock(const qv::vks::SharedBuffer& message)
{
    try {
        return connection_->SendNoBlock(message.data(), message.size());
    } catch (...) {
        return kOutOfMemory;
    }
}

int32_t STDMETHODCALLTYPE LegacySocketObject::GetPendingBytes(uint32_t& count)
{
    count = connection_->PendingBytes();
    return kSuccess;
}

}  // namespace sksock
