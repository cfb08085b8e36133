// Where a client socket connects: named by machine, process and service; address and port are
// filled in by each successful service lookup.
#pragma once

#include <cstdint>

#include "qv/vks/StringBase.h"
#include "qv/vks/osdep/IPAddress.h"

namespace qv {
namespace veltoXT {
namespace compat {

struct ServiceAddress {
    qv::vks::StringBase<> machine;      // as the owner names it; the key of the shared service query
    qv::vks::StringBase<> process;      // the process hosting the service
    qv::vks::StringBase<> service;      // the service name
    qv::vks::osdep::IPAddress address;  // owners pass it cleared
    std::uint16_t port = 0xFFFF;        // owners pass 0xFFFF
};

}  // namespace compat
}  // namespace veltoXT
}  // namespace qv
