// Progress on standard error, once a second: during a walk the paths and records so far, and
// during any browse that has waited a second or more how long its service has been silent. Only
// when standard error is a terminal and --quiet is not given; otherwise it does nothing.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

class Progress {
public:
    Progress(bool wanted, bool walking);
    ~Progress();  // stops and joins the thread
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // The main thread brackets each browse; paths and records are the walk's counts so far.
    void Begin(const std::wstring& path, unsigned paths, unsigned records);
    void End();

private:
    void Run();  // the progress thread

    const bool active_;
    const bool walking_;
    // Guards the fields below and the progress line on standard error; a leaf.
    std::mutex lock_;
    std::condition_variable changed_;
    bool stop_ = false;
    bool waiting_ = false;
    std::uint64_t since_ = 0;  // GetTickCount64 at Begin
    std::string path_;
    unsigned paths_ = 0;
    unsigned records_ = 0;
    bool shown_ = false;  // a progress line is on the terminal and wants clearing
    std::thread thread_;
};
