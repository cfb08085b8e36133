// Counts the threads of this process that a given module started: those whose start address lies
// in the module's image (a library thread starts in the library's own code).
#pragma once

#include <cstddef>

namespace skbrow_test {

// Threads of this process started in the loaded module `name` (e.g. L"SKSOCK.dll"); 0 when the
// module is not loaded.
std::size_t ThreadsStartedIn(const wchar_t* name);
// Every thread of this process.
std::size_t ProcessThreads();

}  // namespace skbrow_test
