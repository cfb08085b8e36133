// A program of the build run as a child process of the test, in the same Wine prefix and on the
// same X server: its standard input and output are pipes, read by a thread of its own, so that
// the test waits for a line it prints instead of for a while.
#pragma once

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace explorer_ui {

class ChildProcess {
public:
    // Starts PROGRAM (a file beside the test's own program) with args. Without withNetworkMap the
    // child's environment lacks VELTO_NETWORK_MAP. Throws std::runtime_error when it cannot start.
    ChildProcess(const std::wstring& program, const std::wstring& args, bool withNetworkMap = true);
    // Ends the child if it still runs.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    DWORD Id() const { return id_; }
    HANDLE Process() const { return process_; }
    // The first line it printed that starts with prefix (without its line end), or "" once
    // timeout passed or its output ended first.
    std::string WaitLine(const std::string& prefix, std::chrono::milliseconds timeout = std::chrono::seconds(60));
    void WriteLine(const std::string& line);
    // Whether it ended within timeout.
    bool WaitExit(std::chrono::milliseconds timeout);
    // Its top-level window of class className, or null.
    HWND Window(const wchar_t* className) const;

private:
    void Read();

    HANDLE process_ = nullptr;
    HANDLE input_ = nullptr;   // the write end of its standard input
    HANDLE output_ = nullptr;  // the read end of its standard output
    DWORD id_ = 0;
    std::thread reader_;
    std::mutex mutex_;  // a leaf: guards lines_ and ended_
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    std::string partial_;  // reader's thread only
    bool ended_ = false;
};

}  // namespace explorer_ui
