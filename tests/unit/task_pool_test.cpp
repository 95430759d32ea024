#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

#include "core/task_pool.hpp"
#include "log_capture.hpp"
#include "utils/panic.hpp"

namespace oru {
namespace {

using namespace std::chrono_literals;

// Tasks given from several threads at once, to workers that are busy, idle, lingering or
// asleep: none is lost and none runs twice.
TEST(TaskPool, EveryTaskRunsOnceWhoeverGivesIt) {
    constexpr int kGivers = 4;
    constexpr int kEach = 500;
    std::atomic<int> ran{0};
    std::vector<std::atomic<int>> runs(kGivers * kEach);
    {
        TaskPool pool(3);
        std::vector<std::thread> givers;
        for (int g = 0; g < kGivers; ++g) {
            givers.emplace_back([&, g] {
                for (int i = 0; i < kEach; ++i) {
                    pool.spawn([&, slot = g * kEach + i] {
                        runs[static_cast<std::size_t>(slot)]++;
                        ran++;
                    });
                    if (i % 100 == 0) std::this_thread::sleep_for(1ms);  // let workers sleep
                }
            });
        }
        for (auto& t : givers) t.join();
    }
    EXPECT_EQ(ran.load(), kGivers * kEach);
    for (const auto& r : runs) ASSERT_EQ(r.load(), 1);
}

// Workers asleep long past their linger are woken by the next task, each of them.
TEST(TaskPool, SleepingWorkersAllServeAtOnce) {
    TaskPool pool(3);
    std::this_thread::sleep_for(20ms);
    std::latch all_running(3);
    std::promise<void> release;
    const auto released = release.get_future().share();
    std::vector<std::future<std::thread::id>> ids;
    for (int i = 0; i < 3; ++i) {
        auto done = std::make_shared<std::promise<std::thread::id>>();
        ids.push_back(done->get_future());
        pool.spawn([&, done, released] {
            all_running.count_down();
            released.wait();
            done->set_value(std::this_thread::get_id());
        });
    }
    // Three tasks hold three workers at once: the pool's whole width serves together.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!all_running.try_wait() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    const bool together = all_running.try_wait();
    release.set_value();
    ASSERT_TRUE(together);
    const auto a = ids[0].get(), b = ids[1].get(), c = ids[2].get();
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    EXPECT_NE(a, c);
}

// With every worker busy, further tasks wait and start in the order given.
TEST(TaskPool, TasksGivenWhileAllAreBusyStartInOrder) {
    std::vector<int> order;
    std::mutex order_mutex;
    std::promise<void> release;
    const auto released = release.get_future().share();
    std::promise<void> started;
    {
        TaskPool pool(1);
        pool.spawn([&, released] {
            started.set_value();
            released.wait();
        });
        started.get_future().wait();
        for (int i = 0; i < 5; ++i) {
            pool.spawn([&, i] {
                std::lock_guard lock(order_mutex);
                order.push_back(i);
            });
        }
        release.set_value();
    }  // the pool runs what is queued before it goes
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(TaskPool, AFailingTaskIsReportedAndTheWorkerServesOn) {
    install_panic_hook();
    test_support::LogCapture capture;
    TaskPool pool(1);
    std::promise<void> failed_ran;
    pool.spawn([&] {
        failed_ran.set_value();
        fail("the task failed");
    });
    failed_ran.get_future().wait();
    std::promise<int> next;
    pool.spawn([&] { next.set_value(7); });
    EXPECT_EQ(next.get_future().get(), 7);
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].text.ends_with(":\nthe task failed")) << records[0].text;
}

}  // namespace
}  // namespace oru
