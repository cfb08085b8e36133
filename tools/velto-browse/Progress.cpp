#include "Progress.h"

#include <windows.h>
#include <io.h>

#include <chrono>
#include <cstdio>

#include "TextEncoding.h"

namespace {

bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

}  // namespace

Progress::Progress(bool wanted, bool walking)
    : active_(wanted && StandardErrorIsTerminal()),
      walking_(walking)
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
    std::lock_guard<std::mutex> hold(lock_);
    waiting_ = false;
    if (shown_) {
        std::fputs("\r\x1b[K", stderr);
        std::fflush(stderr);
        shown_ = false;
    }
}

void Progress::Run()
{
    std::unique_lock<std::mutex> hold(lock_);
    while (!stop_) {
        changed_.wait_for(hold, std::chrono::seconds(1));
        // Only inside a browse, so that the line is cleared before records are printed.
        if (stop_ || !waiting_)
            continue;
        const std::uint64_t seconds = (GetTickCount64() - since_) / 1000;
        if (seconds == 0 && !walking_)
            continue;
        char line[96];
        std::snprintf(line, sizeof line, "\rvelto-browse: %u paths, %u records", paths_, records_);
        std::string text = line;
        if (seconds != 0) {
            std::snprintf(line, sizeof line, "; waiting %llu s for ", static_cast<unsigned long long>(seconds));
            text += line + path_;
        }
        text += "\x1b[K";
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
        shown_ = true;
    }
}
