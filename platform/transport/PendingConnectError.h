// The outcome of a non-blocking connect, as both libraries read it.
#pragma once

#include <cstdint>

namespace transport {

// The Windows Sockets error of a connect that select reported as done (writable, or in its
// failure set when not writable): 0 when the connection is made.
int PendingConnectError(std::uintptr_t socket, bool writable);

}  // namespace transport
