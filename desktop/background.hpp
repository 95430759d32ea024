// Work that plug-ins run off the main thread (HTTP requests, file reads, update downloads): one
// thread per job, so that a slow request never holds up another. Finished threads are joined
// when the next job starts; the owner's destructor joins the rest, so a job may use its owner
// until the owner goes (owners ask their jobs to stop before that).
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace desktop {

class Background {
  public:
    Background() = default;
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;
    ~Background();

    // Starts `job` on a thread of its own. A failure that escapes it goes to the application's
    // failure handler; the job's responder, dropped unsettled, then rejects its call.
    void run(std::function<void()> job);

  private:
    struct Job {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void reap_locked();
    std::mutex mutex_;
    std::list<Job> jobs_;
};

}  // namespace desktop
