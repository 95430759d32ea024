// The database layer's connection pool, and the database's opening at start.
#include <sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "utils/helpers/db.hpp"
#include "utils/helpers/fs.hpp"
#include "utils/log.hpp"

namespace oru::db {

namespace {

using Clock = std::chrono::steady_clock;

// Holds an idle connection with two times: when it was opened, which max_lifetime counts from
// across every loan, and when it was last given back, which idle_timeout counts from.
struct IdleConnection {
    std::unique_ptr<Connection> conn;
    Clock::time_point created;
    Clock::time_point idle_since;
};

}  // namespace

// The pool's state sits behind one mutex. `changed` is signalled whenever a slot or an idle
// connection frees up or the queue's front moves, and both acquire and the reaper wait on it.
struct Pool::Impl {
    std::filesystem::path path;
    PoolOptions options;

    mutable std::mutex mutex;
    std::condition_variable changed;
    // acquire takes from the back, so the most recently used connection is reused first and those
    // at the front are left to age out.
    std::vector<IdleConnection> idle;  // the most recently given back last
    // Counts every slot against max_connections, so acquire reserves a slot before opening outside
    // the lock and gives it back if the opening throws.
    std::size_t open = 0;              // lent, idle and being opened
    std::deque<std::uint64_t> queue;   // tickets of waiting tasks, first come first
    std::uint64_t next_ticket = 0;

    bool stopping = false;
    std::condition_variable reaper_wake;
    std::thread reaper;

    // True once either limit is reached: with max_lifetime 30 min and idle_timeout 10 min, a
    // connection opened 25 min ago and idle for 12 min is expired.
    bool expired(const IdleConnection& c, Clock::time_point now) const {
        return now - c.created >= options.max_lifetime ||
               now - c.idle_since >= options.idle_timeout;
    }

    // Closes idle connections past their idle time or lifetime; runs until the pool goes.
    void reap() {
        // Wakes at half the shorter limit, never below 1 ms: limits of 10 and 30 min give a 5 min
        // period, so a connection outlives its limit by about that much at most.
        const auto period = std::max<std::chrono::milliseconds>(
            std::chrono::milliseconds(1), std::min(options.idle_timeout, options.max_lifetime) / 2);
        std::unique_lock lock(mutex);
        while (!stopping) {
            reaper_wake.wait_for(lock, period);
            if (stopping) break;
            std::vector<std::unique_ptr<Connection>> doomed;
            const auto now = Clock::now();
            for (auto it = idle.begin(); it != idle.end();) {
                const bool old = now - it->created >= options.max_lifetime;
                // Idleness closes a connection only above min_connections. With open 3, min 2 and
                // two idle connections past idle_timeout, the first goes (3 - 0 > 2) and the
                // second stays (3 - 1 = 2). Age alone closes regardless of min_connections.
                const bool unused = now - it->idle_since >= options.idle_timeout &&
                                    open - doomed.size() > options.min_connections;
                if (old || unused) {
                    doomed.push_back(std::move(it->conn));
                    it = idle.erase(it);
                } else {
                    ++it;
                }
            }
            if (doomed.empty()) continue;
            open -= doomed.size();
            // Waiters may now open new connections in the slots just freed.
            changed.notify_all();
            lock.unlock();
            doomed.clear();  // closing touches the file: not under the lock
            lock.lock();
        }
    }
};

// Only stores the settings; Pool::open makes the first connection and starts the reaper.
Pool::Pool(std::filesystem::path path, PoolOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->path = std::move(path);
    impl_->options = options;
}

// Stopping is set under the lock so the reaper cannot miss it between its check and its wait. The
// join returns before impl_ and its mutex are destroyed.
Pool::~Pool() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->reaper_wake.notify_all();
    if (impl_->reaper.joinable()) impl_->reaper.join();
}

std::shared_ptr<Pool> Pool::open(const std::filesystem::path& database_file, PoolOptions options) {
    if (options.max_connections == 0) fail("a pool needs room for one connection at least");
    // A shared_ptr owner is required, because acquire gives each PooledConnection a
    // shared_from_this that keeps the pool alive while connections are lent.
    std::shared_ptr<Pool> pool(new Pool(database_file, options));
    // The first connection opens before the reaper starts. If the file cannot be opened, this
    // throws and the pool is dropped with no thread to join.
    auto first = Connection::open(database_file, false);
    const auto now = Clock::now();
    pool->impl_->idle.push_back({std::move(first), now, now});
    pool->impl_->open = 1;
    Impl* impl = pool->impl_.get();
    // The thread holds the raw Impl pointer, which the destructor's join outlives.
    impl->reaper = std::thread([impl] { impl->reap(); });
    return pool;
}

PooledConnection Pool::acquire(std::source_location where) {
    Impl& s = *impl_;
    const auto start = Clock::now();
    const auto deadline = start + s.options.acquire_timeout;
    std::vector<std::unique_ptr<Connection>> doomed;
    std::unique_ptr<Connection> conn;
    Clock::time_point created{};
    bool open_new = false;
    {
        std::unique_lock lock(s.mutex);
        // Tickets make waiting first come, first served: only the task at the queue's front may
        // take a connection, and the others wait even when one is idle.
        const std::uint64_t ticket = s.next_ticket++;
        s.queue.push_back(ticket);
        for (;;) {
            if (s.queue.front() == ticket) {
                const auto now = Clock::now();
                while (!s.idle.empty() && !conn) {
                    IdleConnection c = std::move(s.idle.back());
                    s.idle.pop_back();
                    // Dead or expired idle connections are taken off open and closed later, so a
                    // stale one is never lent; the loop then tries the next idle one.
                    if (s.expired(c, now) || !c.conn->alive()) {
                        doomed.push_back(std::move(c.conn));
                        --s.open;
                    } else {
                        conn = std::move(c.conn);
                        created = c.created;
                    }
                }
                if (!conn && s.open < s.options.max_connections) {
                    ++s.open;  // the slot is ours while the connection opens
                    open_new = true;
                }
                if (conn || open_new) {
                    // Leaving the queue and notifying lets the next ticket try at once.
                    s.queue.pop_front();
                    s.changed.notify_all();
                    break;
                }
            }
            // A timed-out task must leave the queue and notify; otherwise the task behind it would
            // stay blocked behind a ticket no one serves.
            if (Clock::now() >= deadline) {
                s.queue.erase(std::find(s.queue.begin(), s.queue.end(), ticket));
                s.changed.notify_all();
                lock.unlock();
                doomed.clear();
                throw PoolTimedOut(where);
            }
            // Any give_back, release or queue change wakes this early, and every wake loops back
            // to the checks.
            s.changed.wait_until(lock, deadline);
        }
    }
    doomed.clear();
    if (open_new) {
        try {
            // The connection opens without the lock, so other tasks can borrow and give back
            // meanwhile.
            conn = Connection::open(s.path, false);
        } catch (...) {
            std::lock_guard lock(s.mutex);
            --s.open;
            s.changed.notify_all();
            throw;
        }
        created = Clock::now();
    }
    const auto waited = Clock::now() - start;
    // The warning counts the whole wait, queue and opening included; the connection is still
    // returned.
    if (waited >= s.options.slow_acquire) {
        static const auto logger = log::logger(kLogTarget);
        logger->warn(
            "acquired connection, but time to acquire exceeded slow threshold; elapsed: {:.3f}ms",
            std::chrono::duration<double, std::milli>(waited).count());
    }
    return PooledConnection(shared_from_this(), std::move(conn), created);
}

// Called from PooledConnection's destructor, hence noexcept.
void Pool::give_back(std::unique_ptr<Connection> conn, Clock::time_point created) noexcept {
    Impl& s = *impl_;
    bool keep = true;
    if (conn->in_transaction()) {
        // An abandoned transaction must not leak its changes or its locks into the next task.
        try {
            conn->execute("ROLLBACK");
        } catch (...) {
        }
        // A connection whose rollback did not end the transaction is closed rather than reused.
        keep = !conn->in_transaction();
    }
    const auto now = Clock::now();
    // Lifetime is checked here too, so an old connection never sits in idle waiting for the
    // reaper.
    if (now - created >= s.options.max_lifetime) keep = false;
    {
        std::lock_guard lock(s.mutex);
        if (keep) {
            s.idle.push_back({std::move(conn), created, now});
        } else {
            --s.open;
        }
        s.changed.notify_all();
    }
    // When a connection is not kept, conn still owns it, and reset closes it only after the lock
    // is released.
    conn.reset();
}

std::int64_t Pool::execute(std::string_view sql, const std::vector<Value>& values,
                           std::source_location where) {
    // The temporary PooledConnection lives until the end of the full expression, so the connection
    // goes back once the statement has finished.
    return acquire(where)->execute(sql, values, where);
}

void Pool::query(std::string_view sql, const std::vector<Value>& values,
                 const std::function<void(const Row&)>& on_row, std::source_location where) {
    acquire(where)->query(sql, values, on_row, where);
}

bool Pool::query_first(std::string_view sql, const std::vector<Value>& values,
                       const std::function<void(const Row&)>& on_row, std::source_location where) {
    return acquire(where)->query_first(sql, values, on_row, where);
}

std::size_t Pool::size() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->open;
}

std::size_t Pool::idle() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->idle.size();
}

std::size_t Pool::waiting() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->queue.size();
}

PooledConnection::PooledConnection(std::shared_ptr<Pool> pool, std::unique_ptr<Connection> conn,
                                   Clock::time_point created)
    : pool_(std::move(pool)), conn_(std::move(conn)), created_(created) {}

PooledConnection::PooledConnection(PooledConnection&& other) noexcept
    : pool_(std::move(other.pool_)), conn_(std::move(other.conn_)), created_(other.created_) {}

PooledConnection::~PooledConnection() {
    // A moved-from PooledConnection holds no connection and gives nothing back.
    if (conn_) pool_->give_back(std::move(conn_), created_);
}

}  // namespace oru::db

namespace oru {

std::shared_ptr<db::Pool> connect_database(const AppPaths& paths, db::PoolOptions options) {
    {
        // Opened on its own and closed at the end of the block, before the pool opens. WAL mode
        // persists in the database file, so the pool's connections inherit it.
        auto creator = db::Connection::open(paths.database_file, true);
        creator->execute("PRAGMA journal_mode = WAL");
    }
    return db::Pool::open(paths.database_file, options);
}

}  // namespace oru
