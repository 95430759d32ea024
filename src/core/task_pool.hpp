// The worker threads that run command tasks. A task's escaping failure goes to the failure
// hook; the pool keeps serving.
//
// A task goes to the worker that became idle last, handed to it directly: calls that follow
// one another then run on one warm thread (its caches and its memory arena, whose freed pages
// are still mapped) instead of waking a different sleeper each time. A worker that has just
// finished waits for a next task a few microseconds before it sleeps, so a task given in that
// window costs no wake-up at all. Tasks given while every worker is busy wait in order.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace oru {

class TaskPool {
  public:
    explicit TaskPool(std::size_t threads);
    // Runs what is queued, then joins the workers.
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    void spawn(std::function<void()> task);

    // Workers for a machine: enough to keep every pooled database connection busy.
    static std::size_t default_threads();

  private:
    struct Worker {
        std::condition_variable wake;
        std::function<void()> task;       // handed over by `spawn`, under the mutex
        std::atomic<bool> handed{false};  // `task` is set: read without the mutex while spinning
        bool sleeping = false;            // waiting on `wake` (so `spawn` must notify)
    };

    void work(Worker& self);
    // Puts `self` on the idle stack and waits for a task; none when the pool stops.
    std::optional<std::function<void()>> wait_for_task(Worker& self,
                                                       std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;  // given while every worker was busy
    std::vector<Worker*> idle_;                // the most recently idle last
    bool stopping_ = false;
    std::vector<std::unique_ptr<Worker>> slots_;
    std::vector<std::thread> workers_;
};

}  // namespace oru
