// The one writer of velto-browse's standard output: records as text rows, one JSON array or JSON
// Lines, and the failed paths of JSON Lines.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "Options.h"
#include "browser/VeltoBrowser.h"

class Output {
public:
    Output(OutputFormat format, bool allFields);
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Each answers false once the output has ended: closed, or its reader gone (Broken).
    bool Record(const std::wstring& path, const BrowseRecord& rec, int depth);
    bool Failure(const std::wstring& path, std::uint32_t code, int depth);
    bool More(std::size_t more, int depth);  // "... N more" below a listing cut by --max (text only)

    // Ends the output (the JSON array's closing bracket); later writes are dropped.
    void Close();
    // The same from the console's control-handler thread while the walk may be writing on the
    // main thread: gives up after wait when a line cannot be finished (a reader that stopped
    // reading). Answers whether it closed.
    bool CloseWithin(std::chrono::milliseconds wait);
    // A write failed: the reading end of the pipe is closed, or the file cannot be written.
    bool Broken() const;

private:
    bool Line(const std::string& line);  // with lock_ held
    void CloseLocked();

    const OutputFormat format_;
    const bool allFields_;
    void* handle_;  // standard output, not owned
    // Serialises the lines of the walk and Close from the control handler; a leaf.
    mutable std::timed_mutex lock_;
    bool closed_ = false;
    bool broken_ = false;
    bool first_ = true;  // no record printed yet (the array's "[" is still to come)
};
