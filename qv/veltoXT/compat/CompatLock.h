// The process-wide lock of the compatibility layer.
//
// It guards the ClientSocketManager singleton pointer and every manager field, the reference
// count and state of every ServiceQuery, and the query field of every ClientSocket.
//
// Lock order: a socket's lock may be held when CompatLock is taken, never the reverse. CompatLock
// is held only for list and map work and a query's own state; no socket callback runs under it,
// and no wait on the network: a library's poll (which may wait briefly for an answer under way)
// runs with it left (ServiceQuery.h). The protocol libraries' own locks are taken under it, never
// the reverse: their threads take no lock of this layer.
#pragma once

#include "qv/vks/osdep/CriticalSection.h"

namespace qv {
namespace veltoXT {
namespace compat {

// Built when the module loads, deleted when it unloads.
qv::vks::osdep::CriticalSection& CompatLock() noexcept;

}  // namespace compat
}  // namespace veltoXT
}  // namespace qv
