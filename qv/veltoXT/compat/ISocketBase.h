// The first part of the client socket table (slots 0-11): state, protocol, addresses, owner and
// close. Every operation fills the Status& it takes last.
#pragma once

#include <cstdint>

#include "qv/veltoXT/compat/ISocketOwner.h"
#include "qv/vks/RefCountedInterface.h"
#include "qv/vks/RefPtr.h"
#include "qv/vks/Status.h"
#include "qv/vks/osdep/IPAddress.h"

namespace qv {
namespace veltoXT {
namespace compat {

class ISocketBase : public qv::vks::RefCountedInterface<ISocketBase> {
public:
    // Slot 2.
    virtual void GetState(std::uint32_t& state, qv::vks::Status& lastStatus, std::uint32_t& changeCount,
                          qv::vks::Status& status) = 0;
    // Slot 3: kProtocolLegacy, kProtocolXT, or kProtocolUnknown without a connection (Protocol.h).
    virtual std::uint16_t GetProtocol(qv::vks::Status& status) = 0;
    // Slots 4-6: the local end of the connection.
    virtual std::uint32_t GetHostIPv4(qv::vks::Status& status) = 0;
    virtual void GetHostAddress(qv::vks::osdep::IPAddress& address, qv::vks::Status& status) = 0;
    virtual std::uint16_t GetHostPort(qv::vks::Status& status) = 0;
    // Slots 7-9: the remote end.
    virtual std::uint32_t GetPeerIPv4(qv::vks::Status& status) = 0;
    virtual void GetPeerAddress(qv::vks::osdep::IPAddress& address, qv::vks::Status& status) = 0;
    virtual std::uint16_t GetPeerPort(qv::vks::Status& status) = 0;
    // Slot 10: the owner with a reference added, or none.
    virtual qv::vks::RefPtr<ISocketOwner> GetOwner(qv::vks::Status& status) = 0;
    // Slot 11.
    virtual void Close(qv::vks::Status& status) = 0;

protected:
    ~ISocketBase() = default;
};

}  // namespace compat
}  // namespace veltoXT
}  // namespace qv
