// The worker threads that run command tasks. A task's escaping failure goes to the failure
// hook; the pool keeps serving.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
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
    void work();

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace oru
