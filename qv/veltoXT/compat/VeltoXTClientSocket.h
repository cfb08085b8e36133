// The XT protocol adapter of a ClientSocket: one connection over qvvxtcor.dll. Toward the facade
// it implements the client socket table; toward the library it is the embedded owner adapter
// through which messages and connection states arrive.
//
// Locking: every field is read and written under the parent's lock. Sends keep that lock for the
// whole library call (a blocking send holds the socket's other operations back until it is
// done); the library's close runs with it left.
//
// Threads: the facade calls in on its callers' threads with the parent's lock held; the library
// calls the owner adapter on its own threads. Those callbacks take the parent's lock and hold a
// reference to the adapter for their whole run; the parent's owner callback inside them runs with
// every level of the lock left, and afterwards the callback goes on only while this adapter is
// still the parent's current, usable one. No exception leaves an owner callback: one raised
// inside (by the socket's owner, say) is reported and dropped there, since it would end the
// process on the library's thread.
//
// Ownership: the adapter holds its parent for its whole life; the parent breaks the cycle by
// dropping the adapter. The library holds the owner adapter (and so the adapter) while it needs
// it.
#pragma once

#include <cstdint>

#include "qv/veltoXT/compat/ClientSocket.h"
#include "qv/veltoXT/compat/IClientSocketNoBlock.h"
#include "qv/veltoXT/compat/VeltoXTSocketOwnerAdapter.h"
#include "qv/veltoXT/compat/XTCoreLibrary.h"
#include "qv/vks/RefCountedImplementation.h"
#include "qv/vks/RefPtr.h"

namespace qv {
namespace veltoXT {
namespace compat {

class VeltoXTClientSocket final
    : public qv::vks::RefCountedImplementation<IClientSocketNoBlock, qv::vks::RefCountedThreadSafePolicy> {
public:
    explicit VeltoXTClientSocket(ClientSocket& parent);

    // Opens the library socket for the parent's looked-up address; parent's lock held, before the
    // adapter becomes the parent's current one.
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

    // The library's reports, through the owner adapter, on the library's threads.
    void OnXTMessage(std::uint8_t type, std::uintptr_t value, const BufferView& data, qv::vks::Status& status);
    void OnXTStateChange(std::uint32_t state, const qv::vks::Status& stateStatus, qv::vks::Status& status);

    // What the library holds; for tests that play the library's side.
    qv::veltoXT::ISocketOwner& OwnerAdapter() noexcept { return ownerAdapter_; }

private:
    ~VeltoXTClientSocket() override;

    // Parent's lock held.
    bool Usable();
    // Usable and still the parent's current adapter: what a library callback checks, also again
    // after an owner callback (run with the lock left) has returned. Parent's lock held.
    bool Current();
    // Reads an address property (7 local, 8 peer) into address.
    void ReadAddress(std::uint32_t id, qv::vks::osdep::IPAddress& address, qv::vks::Status& status);
    // Reads a port property (1 local, 3 peer); 0 on failure.
    std::uint16_t ReadPort(std::uint32_t id, qv::vks::Status& status);
    // The IPv4 value of an address read through the table; 0 on failure.
    std::uint32_t ToIPv4(const qv::vks::osdep::IPAddress& address, qv::vks::Status& status);

    qv::vks::RefPtr<ClientSocket> parent_;
    qv::vks::RefPtr<IXTSocket> xtSocket_;
    VeltoXTSocketOwnerAdapter<VeltoXTClientSocket> ownerAdapter_;
    bool connected_;
    bool closed_;
};

}  // namespace compat
}  // namespace veltoXT
}  // namespace qv
