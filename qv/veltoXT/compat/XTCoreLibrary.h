// The interface of the Velto XT core library (qvvxtcor.dll) as this layer uses it. The library is
// loaded at run time (LoadXTCore) and answers "GetInterface" with an IVeltoXT4.
//
// Objects the library hands out carry no reference: the receiver adds the first one. Slots this
// layer does not call are declared as reserved so that the used ones keep their positions.
#pragma once

#include <cstdint>

#include "qv/veltoXT/compat/BufferView.h"
#include "qv/veltoXT/compat/ConnectionState.h"
#include "qv/veltoXT/compat/Protocol.h"
#include "qv/veltoXT/compat/ServiceAddress.h"
#include "qv/veltoXT/compat/ServiceInfo.h"
#include "qv/vks/RefCountedInterface.h"
#include "qv/vks/Status.h"
#include "qv/vks/Vector.h"
#include "qv/vks/StringBase.h"
#include "qv/vks/VarData.h"
#include "qv/vks/osdep/Event.h"
#include "qv/vks/osdep/IPAddress.h"

struct IUnknown;

namespace qv {
namespace veltoXT {

// The ids of IXTSocket::GetProperty.
enum XTSocketProperty : std::uint32_t {
    kXTPropertyHostPort = 1,     // a number
    kXTPropertyPeerPort = 3,     // a number
    kXTPropertyHostAddress = 7,  // a string
    kXTPropertyPeerAddress = 8,  // a string
};

// The message type every service message travels as.
constexpr std::uint8_t kXTServiceMessageType = 221;

// What an XT socket reports to its user; called on the library's threads.
class ISocketOwner : public qv::vks::RefCountedInterface<ISocketOwner> {
public:
    // Slot 2: a message of the given type arrived.
    virtual void OnMessage(std::uint8_t type, std::uintptr_t value, const compat::BufferView& data,
                           qv::vks::Status& status) = 0;
    // Slot 3: the connection state changed (compat::kStateConnected or compat::kStateFailed).
    virtual void OnStateChange(std::uint32_t state, qv::vks::Status stateStatus, qv::vks::Status& status) = 0;
    // Slot 4.
    virtual void OnNotify(std::uintptr_t value, qv::vks::Status& status) = 0;
    // Slot 5.
    virtual ~ISocketOwner() = default;
};

// One XT connection.
class IXTSocket : public qv::vks::RefCountedInterface<IXTSocket> {
public:
    // Slot 2: send one message; kCodeXTWouldBlock when block is false and it would block.
    virtual void Send(std::uint8_t type, std::uintptr_t value, const compat::BufferView& data, bool block,
                      std::uint32_t flags, qv::vks::Status& status) = 0;
    virtual void Reserved3(qv::vks::Status& status) = 0;
    // Slot 4: one of XTSocketProperty.
    virtual void GetProperty(qv::vks::VarData& value, std::uint32_t id, qv::vks::Status& status) = 0;
    virtual void Reserved5(qv::vks::Status& status) = 0;
    virtual void Reserved6(qv::vks::Status& status) = 0;
    virtual void Reserved7(qv::vks::Status& status) = 0;
    // Slot 8.
    virtual void Flush(std::uint32_t flags, qv::vks::Status& status) = 0;
    // Slot 9.
    virtual void Close(qv::vks::Status& status) = 0;

protected:
    ~IXTSocket() = default;
};

// The XT view of one machine's services.
class IXTServiceQuery : public qv::vks::RefCountedInterface<IXTServiceQuery> {
public:
    // Slot 2: true when the query can answer.
    virtual bool Poll(qv::vks::Status& status) = 0;
    // Slots 3 and 4: an event the library sets when the query has news.
    virtual void RegisterEvent(qv::vks::osdep::Event& event, qv::vks::Status& status) = 0;
    virtual void UnregisterEvent(qv::vks::osdep::Event& event, qv::vks::Status& status) = 0;
    virtual void Reserved5(qv::vks::Status& status) = 0;
    virtual void Reserved6(qv::vks::Status& status) = 0;
    // Slot 7.
    virtual void GetServices(qv::vks::Vector<compat::ServiceInfo>& services, bool flag1, bool flag2,
                             qv::vks::Status& status) = 0;
    // Slot 8: protocol compat::kProtocolLegacy or compat::kProtocolXT.
    virtual void Lookup(const qv::vks::StringBase<>& process, const qv::vks::StringBase<>& service,
                        std::uint16_t protocol, qv::vks::osdep::IPAddress& address, std::uint16_t& port,
                        qv::vks::Status& status) = 0;

protected:
    ~IXTServiceQuery() = default;
};

// The library's root interface, interface version 3001.
class IVeltoXT4 : public qv::vks::RefCountedInterface<IVeltoXT4> {
public:
    virtual void Reserved2(qv::vks::Status& status) = 0;
    virtual void Reserved3(qv::vks::Status& status) = 0;
    virtual void Reserved4(qv::vks::Status& status) = 0;
    virtual void Reserved5(qv::vks::Status& status) = 0;
    virtual void Reserved6(qv::vks::Status& status) = 0;
    virtual void Reserved7(qv::vks::Status& status) = 0;
    // Slot 8: a connection to the looked-up address; the owner gets the library's reports.
    virtual IXTSocket* CreateSocket(const compat::ServiceAddress& address, bool flag, IUnknown* context,
                                    ISocketOwner* owner, qv::vks::Status& status) = 0;
    // Slot 9: a service query for one machine.
    virtual IXTServiceQuery* CreateServiceQuery(const qv::vks::StringBase<>& machine, qv::vks::Status& status) = 0;

protected:
    ~IVeltoXT4() = default;
};

constexpr std::uint32_t kXTInterfaceVersion = 3001;

}  // namespace veltoXT
}  // namespace qv
