// The process-wide lock of the compatibility layer.
//
// It guards the ClientSocketManager singleton pointer and every manager field, the reference
// count and state of every ServiceQuery, and the query field of every ClientSocket.
//
// Lock order: a socket's lock may be held when CompatLock is taken, never the reverse. CompatLock
// is held only for list and map work and query polls; no socket callback runs under it.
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
