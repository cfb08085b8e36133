// Ctrl-C and Ctrl-Break during --watch. The watcher's thread waits on Event() between browses
// and ends by itself; a browse under way may wait for its time-out, or for ever when none is
// set, so the handler gives the watcher a short grace period and then ends the process with
// exit status 0, never in the middle of a line.
#pragma once

#include <string>

#include "OwnedEvent.h"

class WatchStop {
public:
    // Installs the console control handler until destroyed; one at a time.
    WatchStop();
    // Removes the handler; a handler under way has returned, or ended the process, when it returns.
    ~WatchStop();
    WatchStop(const WatchStop&) = delete;
    WatchStop& operator=(const WatchStop&) = delete;

    // Set (manual reset) by Ctrl-C or Ctrl-Break.
    HANDLE Event() const { return stop_.Get(); }

    // Writes line and a line break to standard output and flushes it, whole.
    static void PrintLine(const std::string& line);

private:
    // The console control handler; runs on a thread the system starts for the event.
    static BOOL WINAPI OnControl(DWORD event);

    OwnedEvent stop_{true};
    OwnedEvent finished_{true};  // set by the destructor: the watcher ended by itself
};
