#include "core/task_pool.hpp"

#include <algorithm>
#include <chrono>

#include "utils/panic.hpp"

namespace oru {

namespace {

// How long a worker that has just finished keeps looking for a next task before it sleeps:
// about what the caller takes to read a reply and send the next call. Long enough to save
// the wake-up of a thread (tens of microseconds on a busy machine), short enough that an
// idle application burns no noticeable time.
constexpr auto kLinger = std::chrono::microseconds(100);

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#else
    std::this_thread::yield();
#endif
}

}  // namespace

TaskPool::TaskPool(std::size_t threads) {
    slots_.reserve(threads);
    workers_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) {
        slots_.push_back(std::make_unique<Worker>());
        Worker* self = slots_.back().get();
        workers_.emplace_back([this, self] { work(*self); });
    }
}

TaskPool::~TaskPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    for (auto& slot : slots_) slot->wake.notify_all();
    for (auto& w : workers_) w.join();
}

void TaskPool::spawn(std::function<void()> task) {
    Worker* target = nullptr;
    bool notify = false;
    {
        std::lock_guard lock(mutex_);
        if (idle_.empty()) {
            queue_.push_back(std::move(task));
            return;
        }
        target = idle_.back();
        idle_.pop_back();
        target->task = std::move(task);
        target->handed.store(true, std::memory_order_release);
        notify = target->sleeping;
    }
    if (notify) target->wake.notify_one();
}

std::size_t TaskPool::default_threads() {
    return std::max<std::size_t>(10, std::thread::hardware_concurrency());
}

std::optional<std::function<void()>> TaskPool::wait_for_task(Worker& self,
                                                             std::unique_lock<std::mutex>& lock) {
    if (stopping_) return std::nullopt;
    idle_.push_back(&self);

    lock.unlock();
    const auto until = std::chrono::steady_clock::now() + kLinger;
    for (unsigned spins = 1; !self.handed.load(std::memory_order_acquire); ++spins) {
        cpu_relax();
        if (spins % 64 == 0 && std::chrono::steady_clock::now() >= until) break;
    }
    lock.lock();

    while (!self.handed.load(std::memory_order_relaxed) && !stopping_) {
        self.sleeping = true;
        self.wake.wait(lock);
        self.sleeping = false;
    }
    if (self.handed.load(std::memory_order_relaxed)) {
        self.handed.store(false, std::memory_order_relaxed);
        return std::move(self.task);
    }
    // Stopping with nothing handed over: no task may be given to this worker any more.
    idle_.erase(std::find(idle_.begin(), idle_.end(), &self));
    return std::nullopt;
}

void TaskPool::work(Worker& self) {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            if (!queue_.empty()) {
                task = std::move(queue_.front());
                queue_.pop_front();
            } else {
                auto handed = wait_for_task(self, lock);
                if (!handed) return;
                task = std::move(*handed);
            }
        }
        try {
            task();
        } catch (...) {
            report_failure(failure_info(std::current_exception()));
        }
        task = nullptr;  // what the task holds goes before the worker is idle again
    }
}

}  // namespace oru
