// The threads that run accepted connections' handlers for every Acceptor of the process. A task
// goes to an idle thread when one waits and to a new thread otherwise, so a connection seldom pays
// for starting a thread; a thread idle for the idle limit ends, and the rest end with the pool.
//
// Threads: the pool's workers run the tasks; Run may be called on any thread (the listener loop's).
// The destructor is not to run on a worker (it joins them); holders are the Acceptors, which let
// go only after their last handler call has ended.
// Lock: mutex_ is a leaf, never held while a task runs or a thread is joined.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace simnet {

class HandlerThreads {
public:
    using Task = std::function<void()>;

    // The process's pool; a holder keeps it (and its idle threads) alive.
    static std::shared_ptr<HandlerThreads> Shared();

    explicit HandlerThreads(std::chrono::milliseconds idleLimit);
    // Ends the idle threads and joins every thread; no task is to be under way or queued.
    ~HandlerThreads();
    HandlerThreads(const HandlerThreads&) = delete;
    HandlerThreads& operator=(const HandlerThreads&) = delete;

    // Runs task on a worker. Throws std::system_error when no thread is idle and none can start;
    // the task has not run then. A task is not to throw.
    void Run(Task task);

private:
    struct Worker {
        std::thread thread;
        bool ended = false;
    };
    void Work(Worker* self) noexcept;

    const std::chrono::milliseconds idleLimit_;
    std::mutex mutex_;
    std::condition_variable wake_;   // a task waits, or the pool ends
    std::condition_variable ended_;  // a worker has ended
    std::deque<Task> tasks_;
    std::list<Worker> workers_;
    std::size_t idle_ = 0;  // workers waiting for a task
    bool stop_ = false;
};

}  // namespace simnet
