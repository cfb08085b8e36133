/*
 * Collects results and notices from the worker's thread under one mutex, for a test to await with
 * a time limit.
 */
#include "tests/explorer/ResultQueue.h"

namespace explorer_test {

explorer::BrowseWorker::ResultSink ResultQueue::Sink()
{
    // Captures a bare this, so the queue must outlive the worker that calls it.
    return [this](std::unique_ptr<explorer::BrowseResult> result) {
        std::lock_guard<std::mutex> lock(mutex_);
        results_.push_back(std::move(result));
        changed_.notify_all();
    };
}

explorer::BrowseWorker::NoticeSink ResultQueue::Notices()
{
    return [this] {
        std::lock_guard<std::mutex> lock(mutex_);
        ++notices_;
        changed_.notify_all();
    };
}

std::unique_ptr<explorer::BrowseResult> ResultQueue::Next(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is tested before any wait, so a zero timeout just polls.
    if (!changed_.wait_for(lock, timeout, [this] { return !results_.empty(); }))
        return nullptr;
    std::unique_ptr<explorer::BrowseResult> result = std::move(results_.front());
    results_.pop_front();
    return result;
}

bool ResultQueue::WaitNotices(int count, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The count is never reset: await a second notice with 2, not 1.
    return changed_.wait_for(lock, timeout, [&] { return notices_ >= count; });
}

}  // namespace explorer_test
