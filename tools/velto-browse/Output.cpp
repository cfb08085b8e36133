/*
 * Writes rows to standard output and keeps the JSON array well formed as records come and the
 * output is closed. The public methods take lock_ and then call Line or CloseLocked, which rely on
 * it being held; the mutex is not recursive, so neither may lock again. closed_ and broken_ are
 * never reset, and once either is set Line writes nothing more.
 */
#include "Output.h"

#include <windows.h>

#include <cstdio>

#include "BrowseOutput.h"
#include "ErrorText.h"

Output::Output(OutputFormat format, bool allFields)
    : format_(format),
      allFields_(allFields),
      handle_(GetStdHandle(STD_OUTPUT_HANDLE))
{
}

bool Output::Line(const std::string& line)
{
    if (closed_ || broken_)
        return false;
    // Each line is written at once, so that a closed reader stops the walk at its next line.
    const std::string bytes = line + "\r\n";
    DWORD written = 0;
    // A short write counts as a failure too.
    if (!WriteFile(static_cast<HANDLE>(handle_), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size()) {
        broken_ = true;
        return false;
    }
    return true;
}

bool Output::Record(const std::wstring& path, const BrowseRecord& rec, int depth)
{
    std::lock_guard<std::timed_mutex> hold(lock_);
    switch (format_) {
    case OutputFormat::Json: {
        const bool ok = Line((first_ ? "[" : ",") + FormatRecordJson(path, rec, depth));
        // first_ falls only after a successful write, so CloseLocked can tell an empty array from
        // one that needs just its bracket.
        first_ = first_ && !ok;
        return ok;
    }
    case OutputFormat::JsonLines:
        return Line(FormatRecordJson(path, rec, depth));
    case OutputFormat::Text:
        break;
    }
    return Line(std::string(static_cast<std::size_t>(depth) * 2, ' ') + FormatRecordText(path, rec, allFields_));
}

bool Output::Failure(const std::wstring& path, std::uint32_t code, int depth)
{
    std::lock_guard<std::timed_mutex> hold(lock_);
    // Nothing is printed in the other formats, but the answer still tells the walk whether to go
    // on.
    if (format_ != OutputFormat::JsonLines)
        return !closed_ && !broken_;
    return Line(FormatFailureJson(path, depth, code, ErrorText(code)));
}

bool Output::More(std::size_t more, int depth)
{
    std::lock_guard<std::timed_mutex> hold(lock_);
    if (format_ != OutputFormat::Text)
        return !closed_ && !broken_;
    char text[64];
    std::snprintf(text, sizeof text, "... %lu more", static_cast<unsigned long>(more));
    return Line(std::string(static_cast<std::size_t>(depth) * 2, ' ') + text);
}

void Output::Close()
{
    std::lock_guard<std::timed_mutex> hold(lock_);
    CloseLocked();
}

bool Output::CloseWithin(std::chrono::milliseconds wait)
{
    std::unique_lock<std::timed_mutex> hold(lock_, wait);
    if (!hold.owns_lock())
        return false;
    CloseLocked();
    return true;
}

void Output::CloseLocked()
{
    // The bracket must go out before closed_ is set, or Line would drop it. A second close adds no
    // bracket.
    if (format_ == OutputFormat::Json && !closed_)
        Line(first_ ? "[]" : "]");
    closed_ = true;
}

bool Output::Broken() const
{
    std::lock_guard<std::timed_mutex> hold(lock_);
    return broken_;
}
