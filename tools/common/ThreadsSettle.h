// Before a program returns from main, the threads the protocol libraries started are let end.
// The libraries end their threads on their own soon after the last connection closes; a process
// that exits while one of its threads is itself just ending can crash in Wine's own signal
// handling at exit (seen as SIGSEGV after the program's last output), so a program waits for them.
#pragma once

#include <chrono>
#include <cstddef>

namespace toolcommon {

// The threads of this process now.
std::size_t ProcessThreads();

class ThreadsSettle {
public:
    // Counts the process's threads now: make it first thing in main.
    ThreadsSettle();
    // Waits until no more threads run than at construction (plus staying: threads of the
    // program's own that are known to outlive main), or their number has held for 50 ms, or
    // limit has passed.
    void Wait(std::size_t staying = 0, std::chrono::milliseconds limit = std::chrono::seconds(2)) const;

private:
    std::size_t baseline_;
};

}  // namespace toolcommon
