// Collects what a BrowseWorker delivers on its thread (results, change notices) and lets the
// test's thread wait for it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "tools/velto-explorer/model/BrowseWorker.h"

namespace explorer_test {

class ResultQueue {
public:
    explorer::BrowseWorker::ResultSink Sink();
    explorer::BrowseWorker::NoticeSink Notices();
    // The next result, or none after timeout.
    std::unique_ptr<explorer::BrowseResult> Next(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Waits until at least count notices arrived.
    bool WaitNotices(int count, std::chrono::milliseconds timeout = std::chrono::seconds(30));

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<explorer::BrowseResult>> results_;
    int notices_ = 0;
};

}  // namespace explorer_test
