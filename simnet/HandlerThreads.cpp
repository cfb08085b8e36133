#include "simnet/HandlerThreads.h"

#include <utility>

namespace simnet {

namespace {
// Long enough to span the pauses between a client's bursts of connections.
constexpr std::chrono::seconds kIdleLimit{10};
}  // namespace

std::shared_ptr<HandlerThreads> HandlerThreads::Shared()
{
    static std::mutex lock;
    static std::weak_ptr<HandlerThreads> shared;
    std::lock_guard<std::mutex> guard(lock);
    std::shared_ptr<HandlerThreads> pool = shared.lock();
    if (!pool) {
        pool = std::make_shared<HandlerThreads>(kIdleLimit);
        shared = pool;
    }
    return pool;
}

HandlerThreads::HandlerThreads(std::chrono::milliseconds idleLimit)
    : idleLimit_(idleLimit)
{
}

HandlerThreads::~HandlerThreads()
{
    std::list<Worker> workers;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        stop_ = true;
        wake_.notify_all();
        ended_.wait(lock, [this] {
            for (const Worker& w : workers_)
                if (!w.ended)
                    return false;
            return true;
        });
        workers.swap(workers_);
    }
    for (Worker& w : workers)
        w.thread.join();
}

void HandlerThreads::Run(Task task)
{
    std::list<Worker> ended;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = workers_.begin(); it != workers_.end();) {
            auto next = std::next(it);
            if (it->ended)
                ended.splice(ended.end(), workers_, it);
            it = next;
        }
        tasks_.push_back(std::move(task));
        // Each queued task has a waiting worker or a new one of its own; a worker that finishes
        // may take it first, and the one meant for it then waits again.
        if (idle_ >= tasks_.size()) {
            wake_.notify_one();
        } else {
            workers_.emplace_back();
            Worker* worker = &workers_.back();
            try {
                worker->thread = std::thread([this, worker] { Work(worker); });
            } catch (...) {
                workers_.pop_back();
                tasks_.pop_back();
                throw;
            }
        }
    }
    for (Worker& w : ended)
        w.thread.join();
}

void HandlerThreads::Work(Worker* self) noexcept
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (tasks_.empty()) {
            ++idle_;
            const bool woken = wake_.wait_for(lock, idleLimit_, [this] { return stop_ || !tasks_.empty(); });
            --idle_;
            if (!woken || tasks_.empty())
                break;
        }
        Task task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        task();
        task = nullptr;
        lock.lock();
    }
    self->ended = true;
    ended_.notify_all();
}

}  // namespace simnet
