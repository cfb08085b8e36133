// Which services run on one machine and how to reach one of them.
//
// Every operation and the reference count run under CompatLock (see CompatLock.h); Poll leaves
// it while a library polls, since a library's poll may wait briefly for an answer under way.
// Callers use Lookup, LookupWithProtocol and GetServices only after Poll answered true.
#pragma once

#include <cstdint>

#include "qv/veltoXT/compat/ServiceInfo.h"
#include "qv/vks/RefCountedInterface.h"
#include "qv/vks/Status.h"
#include "qv/vks/Vector.h"
#include "qv/vks/StringBase.h"
#include "qv/vks/osdep/Event.h"
#include "qv/vks/osdep/IPAddress.h"

namespace qv {
namespace veltoXT {
namespace compat {

class IServiceQuery : public qv::vks::RefCountedInterface<IServiceQuery> {
public:
    // Slot 2: true when the query can answer. allowLegacy false keeps the legacy library out.
    virtual bool Poll(bool allowLegacy, qv::vks::Status& status) = 0;
    // Slot 3: slot 2 with allowLegacy true.
    virtual bool Poll(qv::vks::Status& status) = 0;
    // Slot 4: protocol 1 (legacy) or 2 (XT), address and port of the service.
    virtual void Lookup(const qv::vks::StringBase<>& process, const qv::vks::StringBase<>& service,
                        std::uint16_t& protocol, qv::vks::osdep::IPAddress& address, std::uint16_t& port,
                        qv::vks::Status& status) = 0;
    // Slot 5: as slot 4 for one given protocol.
    virtual void LookupWithProtocol(const qv::vks::StringBase<>& process, const qv::vks::StringBase<>& service,
                                    std::uint16_t protocol, qv::vks::osdep::IPAddress& address, std::uint16_t& port,
                                    qv::vks::Status& status) = 0;
    // Slot 6: the machine's services.
    virtual void GetServices(qv::vks::Vector<ServiceInfo>& services, bool flag1, bool flag2,
                             qv::vks::Status& status) = 0;
    // Slots 7 and 8: an event set, on a library's thread, whenever one of the machine's library
    // queries (also one started later by Poll) has news, and at once when news is in already.
    // A waiter unregisters before it closes the event. Status: whether every library query held
    // took the event; a waiter whose registration failed must poll on its own.
    virtual void RegisterEvent(qv::vks::osdep::Event& event, qv::vks::Status& status) = 0;
    virtual void UnregisterEvent(qv::vks::osdep::Event& event) = 0;

protected:
    ~IServiceQuery() = default;
};

}  // namespace compat
}  // namespace veltoXT
}  // namespace qv
