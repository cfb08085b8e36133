#include "Progress.h"

#include <windows.h>
#include <io.h>

#include <chrono>
#include <cstdio>

#include "TextEncoding.h"

namespace {

bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

}  // namespace

Progress::Progress(bool wanted)
    : active_(wanted && StandardErrorIsTerminal())
{
    if (active_)
        thread_ = std::thread([this] { Run(); });
}

Progress::~Progress()
{
    if (!active_)
        return;
    {
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void Progress::Begin(const std::wstring& path, unsigned paths, unsigned records)
{
    if (!active_)
        return;
    std::lock_guard<std::mutex> hold(lock_);
    waiting_ = true;
    since_ = GetTickCount64();
    path_ = ToUtf8(path);
    paths_ = paths;
    records_ = records;
}

void Progress::End()
{
    if (!active_)
        return;
    bool clear = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        waiting_ = false;
        clear = shown_;
        shown_ = false;
    }
    if (clear) {
        std::fputs("\r\x1b[K", stderr);
        std::fflush(stderr);
    }
}

void Progress::Run()
{
    std::unique_lock<std::mutex> hold(lock_);
    while (!stop_) {
        changed_.wait_for(hold, std::chrono::seconds(1));
        if (stop_ || !waiting_)
            continue;
        const std::uint64_t seconds = (GetTickCount64() - since_) / 1000;
        if (seconds == 0)
            continue;
        char line[96];
        std::snprintf(line, sizeof line, "\rvelto-browse: %u paths, %u records; waiting %llu s for ", paths_, records_,
                      static_cast<unsigned long long>(seconds));
        const std::string text = line + path_ + "\x1b[K";
        shown_ = true;
        hold.unlock();
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
        hold.lock();
    }
}
