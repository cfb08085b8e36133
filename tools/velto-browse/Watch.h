// --watch: lists PATH, then lists it again on each change notice (and every interval, when
// given) and prints only what changed: records added, removed and changed, and when the path
// is lost and back. Runs until Ctrl-C or Ctrl-Break.
#pragma once

#include <string>

struct WatchOptions {
    std::wstring path;
    bool json = false;
    bool all = false;         // also the records a plain listing hides
    unsigned intervalMs = 0;  // 0: browse again on notices only
    unsigned retryMs = 1000;  // while the path is lost
};

// Answers the exit status: 0 after Ctrl-C (a browse under way is given a second to end, then the
// process ends with 0), 1 when the browser cannot be made or the first browse fails.
int Watch(const WatchOptions& options);
