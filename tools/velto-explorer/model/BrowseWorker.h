// The explorer's one browser object and the thread that uses it: browses run there one at a
// time, in the order they were asked for, so the window's thread never waits on the network.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tools/velto-explorer/model/RecordRow.h"

namespace explorer {

struct BrowseRequest {
    std::wstring path;
    // The paths from the machine down to the parent of path, for a record of a process: its kind
    // is in the listing above it, so the parent's listing is brought back first whenever the
    // browser listed something else last. Empty: path is browsed as it stands.
    std::vector<std::wstring> ancestors;
    bool force = false;
    std::size_t expectedRows = 0;  // room made for the rows at once (the node's last count)
};

struct BrowseResult {
    std::uint64_t ticket = 0;
    std::wstring path;
    std::int32_t hr = 0;
    std::vector<RecordRow> rows;  // GetNext's records: the ones the browser shows
    RowText text;                 // the strings and data of rows
    double milliseconds = 0;      // the browse and the taking in of its records
};

class BrowseWorker {
public:
    // Called on the worker's thread with each result nobody abandoned; it takes the result.
    // Called with the worker's lock held: it must not block and must not call the worker (post a
    // message and return).
    using ResultSink = std::function<void(std::unique_ptr<BrowseResult>)>;
    // Called on a protocol library's thread when a service announces a change, with the worker's
    // lock held: it must not block and must not call the browser or the worker.
    using NoticeSink = std::function<void()>;

    BrowseWorker(ResultSink results, NoticeSink notices);
    // Stop().
    ~BrowseWorker();
    BrowseWorker(const BrowseWorker&) = delete;
    BrowseWorker& operator=(const BrowseWorker&) = delete;

    // Queues a browse; answers its ticket (never 0).
    std::uint64_t Submit(BrowseRequest request);
    // The result of ticket is dropped when it arrives; a queued browse is not run.
    void Abandon(std::uint64_t ticket);
    // Drops every queued browse and every result still to come, waits for the browse under way
    // (at most its time-out), releases the browser and joins the thread. Idempotent.
    void Stop();
    // As Stop, without waiting: neither sink is called once it returns, and a browse under way
    // finishes on the worker's thread, which then releases the browser and ends by itself (or
    // with the process). Answers whether a browse was under way. Stop then has nothing to wait for.
    bool Leave();
    // Frees rows and text on the worker's thread, ahead of the next browse, or gives their room
    // (emptied) to a later result; after Stop or Leave they are freed at once by the caller.
    void Retire(std::vector<RecordRow> rows, RowText text);
    // Whether a browse runs or waits.
    bool Busy() const;
    // Whether the browser could be made (false: every result answers E_FAIL).
    bool HasBrowser() const;

private:
    // What the thread uses, shared with it so that a thread left running (Leave) outlives the
    // worker object safely.
    class Core;
    std::shared_ptr<Core> core_;
    std::thread thread_;
};

}  // namespace explorer
