// Threads of a protocol library's own (SKSOCK.dll, qvvxtcor.dll: the code is linked into each).
// Each one holds a reference on the module it runs in while it runs and drops it as it exits, so
// a client that unloads the library (or the module that imported it) while a connection or a
// query is still winding down does not pull code out from under the thread.
#pragma once

#include <functional>

namespace transport {

// Runs body on a new thread; an exception leaving body is swallowed. Throws std::bad_alloc or
// std::system_error when no thread can start.
void StartLibraryThread(std::function<void()> body);

}  // namespace transport
