// velto-node run as a child process: started with pipes on its standard input and output,
// driven by the fault controls it reads there, and killed at any moment as a crash would end it.
//
// Threads: one reader thread per run collects the node's output lines; Start, Command and Kill
// are called from one controlling thread. Lock: mutex_ guards lines_ and ended_; a leaf lock.
#pragma once

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace soak {

class NodeProcess {
public:
    NodeProcess(std::wstring program, std::wstring mapFile);
    ~NodeProcess();
    NodeProcess(const NodeProcess&) = delete;
    NodeProcess& operator=(const NodeProcess&) = delete;

    // Starts the node and waits until it says "ready" (its map is written then). Throws
    // std::runtime_error when it cannot start or does not get ready in time.
    void Start();
    // Writes one command and waits for its answer line ("ok ..." or "error: ..."); empty when the
    // node ended or did not answer in time.
    std::string Command(const std::string& line);
    // Ends the process at once, without letting it stop its services.
    void Kill();
    bool Running() const { return process_ != nullptr; }

private:
    void ReadOutput(HANDLE output);
    // The next line, waiting until the deadline; false when none came or the node ended.
    bool NextLine(std::string& line, std::chrono::steady_clock::time_point deadline);
    void CloseAll();

    const std::wstring program_;
    const std::wstring mapFile_;
    HANDLE process_ = nullptr;
    HANDLE input_ = nullptr;  // our end of the node's standard input
    std::thread reader_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> lines_;
    bool ended_ = false;
};

}  // namespace soak
