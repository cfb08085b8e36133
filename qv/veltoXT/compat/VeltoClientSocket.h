// The legacy protocol adapter of a ClientSocket: one connection over SKSOCK.dll. Toward the facade
// it implements the client socket table; toward the library it is the IVeltoSocketReceiver through
// which messages and connection events arrive.
//
// Locking: every field is read and written under the parent's lock. The blocking library send
// and the library's close run with that lock left, so that the library can deliver meanwhile.
// The receiver callbacks take the parent's lock; the parent's owner callback inside them runs with
// every level of it left, and afterwards the callback goes on only while this adapter is still
// the parent's current, usable one.
//
// Threads: the facade calls in on its callers' threads with the parent's lock held; the library
// calls the receiver on its own threads, and a receiver callback holds a reference to the adapter
// for its whole run. No exception leaves a receiver callback: one raised inside (by an owner
// callback, say) is reported and dropped there, since it would end the process on the library's
// thread.
//
// Ownership: the adapter holds its parent for its whole life; the parent breaks the cycle by
// dropping the adapter. The library holds the receiver (and so the adapter) while it needs it.
#pragma once

#include <cstdint>

#include "qv/veltoXT/compat/ClientSocket.h"
#include "qv/veltoXT/compat/IClientSocketNoBlock.h"
#include "qv/veltoXT/compat/LegacySocketLibrary.h"
#include "qv/veltoXT/compat/VeltoSocketReceiverBase.h"
#include "qv/vks/RefCountedImplementation.h"
#include "qv/vks/RefPtr.h"

namespace qv {
namespace veltoXT {
namespace compat {

class VeltoClientSocket final
    : public qv::vks::RefCountedImplementation<IClientSocketNoBlock, qv::vks::RefCountedThreadSafePolicy>,
      public VeltoSocketReceiverBase {
public:
    explicit VeltoClientSocket(ClientSocket& parent);

    // Opens the library socket for the parent's address; parent's lock held, before the adapter
    // becomes the parent's current one.
    void Connect(qv::vks::Status& status);

    // The client socket table; slots 2, 12 and 13 do nothing.
    void GetState(std::uint32_t& state, qv::vks::Status& lastStatus, std::uint32_t& changeCount,
                  qv::vks::Status& status) override;
    std::uint16_t GetProtocol(qv::vks::Status& status) override;
    std::uint32_t GetHostIPv4(qv::vks::Status& status) override;
    void GetHostAddress(qv::vks::osdep::IPAddress& address, qv::vks::Status& status) override;
    std::uint16_t GetHostPort(qv::vks::Status& status) override;
    std::uint32_t GetPeerIPv4(qv::vks::Status& status) override;
    void GetPeerAddress(qv::vks::osdep::IPAddress& address, qv::vks::Status& status) override;
    std::uint16_t GetPeerPort(qv::vks::Status& status) override;
    qv::vks::RefPtr<ISocketOwner> GetOwner(qv::vks::Status& status) override;
    void Close(qv::vks::Status& status) override;
    void WaitForConnection(std::uint32_t timeoutMs, qv::vks::Status& status) override;
    void SendWait(const BufferView& data, bool waitForConnection, std::uint32_t timeoutMs,
                  qv::vks::Status& status) override;
    void Send(const BufferView& data, bool waitForConnection, qv::vks::Status& status) override;
    void Flush(qv::vks::Status& status) override;
    void SendNoBlock(const qv::vks::SharedBuffer& data, qv::vks::Status& status) override;
    void GetPendingBytes(std::uint32_t& count, qv::vks::Status& status) override;

    // IVeltoSocketReceiver, called on the library's threads.
    void STDMETHODCALLTYPE OnMessage(const qv::vks::SharedBuffer& message) override;
    void STDMETHODCALLTYPE OnEvent(std::int32_t event, std::int32_t code) override;
    void STDMETHODCALLTYPE OnNotify(std::int32_t code) override;

private:
    using Counted = qv::vks::RefCountedImplementation<IClientSocketNoBlock, qv::vks::RefCountedThreadSafePolicy>;
    ~VeltoClientSocket() override;

    HRESULT ReceiverQueryInterface(REFIID iid, void** object) override;
    ULONG ReceiverAddRef() override;
    ULONG ReceiverRelease() override;

    // Parent's lock held.
    bool Usable();
    // Usable and still the parent's current adapter: what a library callback checks, also again
    // after an owner callback (run with the lock left) has returned. Parent's lock held.
    bool Current();
    // Reads a property of at least size bytes into value; false when the library has none.
    bool ReadProperty(const wchar_t* name, void* value, std::uint32_t size, qv::vks::Status& status);
    std::uint32_t ReadIPv4(const wchar_t* name, qv::vks::Status& status);
    std::uint16_t ReadPort(const wchar_t* name, qv::vks::Status& status);

    qv::vks::RefPtr<ClientSocket> parent_;
    qv::vks::RefPtr<IVeltoClientSocket> socket_;
    qv::vks::RefPtr<IVeltoClientSocketNoBlock> noBlockSocket_;
    bool closed_;
};

}  // namespace compat
}  // namespace veltoXT
}  // namespace qv
