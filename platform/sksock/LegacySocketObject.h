// The legacy library's own socket object, what SKSOCK.dll's NewVeltoClientSocket and
// NewVeltoClientSocketNoBlock hand out (the product's adapter over it is
// qv::veltoXT::compat::VeltoClientSocket): a COM object over one ClientConnection. Blocking and
// non-blocking sockets are the same class; only a non-blocking one answers QueryInterface for
// IVeltoClientSocketNoBlock. The last Release closes the connection.
#pragma once

#include <atomic>
#include <memory>

#include "platform/sksock/ClientConnection.h"
#include "qv/veltoXT/compat/LegacySocketLibrary.h"

namespace sksock {

class LegacySocketObject final : public qv::veltoXT::compat::IVeltoClientSocketNoBlock {
public:
    // 0 and *out with one reference, or a failure code. Takes over one reference to receiver
    // (released on failure too).
    static std::int32_t Create(const wchar_t* machine, const wchar_t* process, const wchar_t* service,
                               qv::veltoXT::compat::IVeltoSocketReceiver* receiver, bool noBlock,
                               LegacySocketObject** out) noexcept;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE Reserved3() override;
    int32_t STDMETHODCALLTYPE Send(const void* data, uint32_t length, uint32_t timeoutMs) override;
    HRESULT STDMETHODCALLTYPE Reserved5() override;
    HRESULT STDMETHODCALLTYPE Reserved6() override;
    bool STDMETHODCALLTYPE GetProperty(const wchar_t* name, qv::vks::SharedBuffer& value) override;
    void STDMETHODCALLTYPE Close() override;
    HRESULT STDMETHODCALLTYPE Reserved9() override;
    void STDMETHODCALLTYPE Flush() override;
    int32_t STDMETHODCALLTYPE SendNoBlock(const qv::vks::SharedBuffer& message) override;
    int32_t STDMETHODCALLTYPE GetPendingBytes(uint32_t& count) override;

private:
    LegacySocketObject(std::shared_ptr<ClientConnection> connection, bool noBlock)
        : connection_(std::move(connection)),
          noBlock_(noBlock)
    {
    }
    ~LegacySocketObject();

    const std::shared_ptr<ClientConnection> connection_;
    const bool noBlock_;
    std::atomic<ULONG> refs_{1};
};

}  // namespace sksock
