// Threads of qvvxtcor.dll's own. Each holds a reference on the library's module while it runs and
// drops it as it exits, so a client that unloads the library while a connection or a directory
// fetch winds down does not pull code out from under the thread.
#pragma once

#include <functional>

namespace qvvxtcor {

// Runs body on a new thread; an exception leaving body is swallowed. Throws std::bad_alloc or
// std::system_error when no thread can start.
void StartXTThread(std::function<void()> body);

}  // namespace qvvxtcor
