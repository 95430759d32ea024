/*
 * Background runs each job on its own thread and records it with a shared done flag. Finished
 * threads are reaped under the same lock before each new start, and the destructor joins whatever
 * is left.
 */
#include "desktop/background.hpp"

#include <exception>

#include "desktop/app.hpp"

namespace desktop {

Background::~Background() {
    std::list<Job> jobs;
    {
        std::lock_guard lock(mutex_);
        // The list is taken under the lock and joined outside it, so the mutex is not held while
        // waiting on threads.
        jobs.swap(jobs_);
    }
    for (auto& job : jobs)
        if (job.thread.joinable()) job.thread.join();
}

void Background::run(std::function<void()> job) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(mutex_);
    reap_locked();
    std::thread thread([job = std::move(job), done] {
        try {
            job();
        } catch (...) {
            // Reported on the main thread, where the failure handler runs.
            post_to_main([error = std::current_exception()] { std::rethrow_exception(error); });
        }
        // The flag is set last, after any failure has been posted, so reap_locked only joins
        // threads whose work is over.
        done->store(true);
    });
    jobs_.push_back(Job{std::move(thread), std::move(done)});
}

void Background::reap_locked() {
    for (auto it = jobs_.begin(); it != jobs_.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = jobs_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace desktop
