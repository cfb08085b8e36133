// Counts the threads of this process that a given module started: those whose start address lies
// in the module's image (a library thread starts in the library's own code).
#pragma once

#include <chrono>
#include <cstddef>

namespace skbrow_test {

// Threads of this process started in the loaded module `name` (e.g. L"SKSOCK.dll"); 0 when the
// module is not loaded.
std::size_t ThreadsStartedIn(const wchar_t* name);
// Every thread of this process.
std::size_t ProcessThreads();

// Polls until the threads started in `name` are at most limit (a library's passing threads end
// by themselves) or waitLimit has passed; the count seen last.
std::size_t ThreadsStartedInSettleTo(const wchar_t* name, std::size_t limit, std::chrono::milliseconds waitLimit);

}  // namespace skbrow_test
