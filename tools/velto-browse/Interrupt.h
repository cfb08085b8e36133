// Ctrl-C and Ctrl-Break during a browse: the output is ended where the walk is (the JSON array
// closed) and the program exits 130 at once, without waiting for a browse under way.
#pragma once

class Output;

class InterruptGuard {
public:
    // Installs the console control handler for output until destroyed; one guard at a time.
    explicit InterruptGuard(Output& output);
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;
};

constexpr int kInterruptedExit = 130;
