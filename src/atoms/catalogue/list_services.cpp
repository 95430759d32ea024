// The catalogue's lists and figures: the page of tests in any order, the whole list, and the
// statistics, with the tests' counts of visits taken in slices when they rank the page.
#include <sqlite3.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <source_location>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "atoms/base/services.hpp"
#include "atoms/catalogue/services.hpp"
#include "atoms/catalogue/utils.hpp"
#include "utils/log.hpp"

namespace oru {

namespace {

// The list statement is head + the search parameter + middle + one of `kTestsSortOrders` +
// tail; the order is chosen from that fixed list, never taken from the caller's text.
//
// Each test's two counts are taken by themselves through the indexes on the foreign keys,
// rather than over the product of its parameters and its visit tests grouped by test (which
// counted every pair before the page was cut). Ties are broken by `t.id`, the order in which
// the grouping by `t.id` handed the rows to the sort, so pages hold the same rows in the same
// order as the grouped form.
constexpr std::string_view kListHead =
    "\n"
    "        SELECT\n"
    "            t.*,\n"
    "            (SELECT COUNT(*) FROM \"tests_parameters\" AS \"tp\"\n"
    "                WHERE tp.test_id = t.id) AS \"parameters_count\",\n"
    "            (SELECT COUNT(DISTINCT vt.visit_id) FROM \"visits_tests\" AS \"vt\"\n"
    "                WHERE vt.test_id = t.id) AS \"visits_count\"\n"
    "        FROM\n"
    "            \"tests\" AS \"t\"\n"
    "        WHERE\n"
    "            t.name LIKE '%";
constexpr std::string_view kSearchParameter = "' || ? || '";
constexpr std::string_view kListMiddle =
    "%' ESCAPE '\\'\n"
    "        ORDER BY \n"
    "            ";
constexpr std::string_view kListTail =
    ",\n"
    "            t.id\n"
    "        LIMIT \n"
    "            ?, ?;\n"
    "        ";

constexpr Clause kNameContains{"WHERE \"name\" LIKE '%' || ? || '%' ESCAPE '\\'"};

// In creation order, whichever index exists.
constexpr std::string_view kListAllTests = "SELECT * FROM \"tests\" ORDER BY rowid;";

// The distinct tests of the visit tests, counted by stepping from one to the next through the
// index on `test_id` (one seek a test) instead of reading every visit test.
constexpr std::string_view kUsedTestsCount =
    "\n"
    "        WITH RECURSIVE \"used\" (\"test_id\") AS (\n"
    "            SELECT MIN(test_id) FROM \"visits_tests\"\n"
    "            UNION ALL\n"
    "            SELECT (SELECT MIN(vt.test_id) FROM \"visits_tests\" AS \"vt\"\n"
    "                        WHERE vt.test_id > \"used\".test_id)\n"
    "            FROM \"used\"\n"
    "            WHERE \"used\".test_id IS NOT NULL\n"
    "        )\n"
    "        SELECT\n"
    "            count(\"test_id\") AS \"count\"\n"
    "        FROM\n"
    "            \"used\";\n"
    "        ";

// Counted per test as in the list statement; `t.id` breaks ties as the grouping by it did.
constexpr std::string_view kMostCommon =
    "\n"
    "        SELECT\n"
    "            t.name,\n"
    "            (SELECT COUNT(DISTINCT vt.visit_id) FROM \"visits_tests\" AS \"vt\"\n"
    "                WHERE vt.test_id = t.id) AS \"count\"\n"
    "        FROM\n"
    "            \"tests\" AS \"t\"\n"
    "        ORDER BY\n"
    "            \"count\" DESC,\n"
    "            t.id\n"
    "        LIMIT 3;\n"
    "        ";

// --- visit counts taken in slices ------------------------------------------------------------
//
// Counting every test's distinct visits over all visit tests takes one statement half a
// second; in parallel slices the same count takes a fraction of that. SQLite cannot share that
// work between the threads of one statement, and `COUNT(DISTINCT ...)` allocates through
// SQLite's allocator on every row, whose lock then serialises the threads again; so each slice
// hands its rows, in index order, to C++, which counts where the visit changes.
//
// The slices split the visit tests by visit id. Visit ids are random lowercase UUIDs, so their
// first hex digit spreads the rows evenly over four slices; other ids are still counted
// exactly, only less evenly. All copies of one (visit, test) pair fall into one slice, so a
// test's distinct visits are the sum of its slices' counts. Every text is at least "", and the
// last slice has no upper bound, so every visit test lands in exactly one slice.

constexpr std::size_t kSlices = 4;
constexpr std::array<std::string_view, kSlices> kSliceStarts = {"", "4", "8", "c"};

// One slice: the visit tests whose visit id lies in [?1, ?2), of the tests whose name contains
// the search text, by test and then by visit. CROSS JOIN keeps the tests outside, so that both
// orders come from the indexes (on `tests` and on (test_id, visit_id)) and nothing is sorted.
constexpr std::string_view kSlice =
    "SELECT t.rowid AS \"test\", vt.visit_id AS \"visit\"\n"
    "FROM \"tests\" AS \"t\"\n"
    "    CROSS JOIN \"visits_tests\" AS \"vt\"\n"
    "        ON vt.test_id = t.id AND vt.visit_id >= ?1 AND vt.visit_id < ?2\n"
    "WHERE t.name LIKE '%' || ?3 || '%' ESCAPE '\\'\n"
    "ORDER BY t.rowid, vt.visit_id;";
// The last slice: from ?1 up.
constexpr std::string_view kLastSlice =
    "SELECT t.rowid AS \"test\", vt.visit_id AS \"visit\"\n"
    "FROM \"tests\" AS \"t\"\n"
    "    CROSS JOIN \"visits_tests\" AS \"vt\"\n"
    "        ON vt.test_id = t.id AND vt.visit_id >= ?1\n"
    "WHERE t.name LIKE '%' || ?2 || '%' ESCAPE '\\'\n"
    "ORDER BY t.rowid, vt.visit_id;";

// The list and the most requested tests as above, with each test's count of distinct visits
// read from the JSON object in the first parameter, keyed by the test's rowid (a test missing
// from it has none). Filter, order, ties and page are those of the statements above.
constexpr std::string_view kCountedListHead =
    "\n"
    "        SELECT\n"
    "            t.*,\n"
    "            (SELECT COUNT(*) FROM \"tests_parameters\" AS \"tp\"\n"
    "                WHERE tp.test_id = t.id) AS \"parameters_count\",\n"
    "            COALESCE(json_extract(?, '$.\"' || t.rowid || '\"'), 0) AS \"visits_count\"\n"
    "        FROM\n"
    "            \"tests\" AS \"t\"\n"
    "        WHERE\n"
    "            t.name LIKE '%";

constexpr std::string_view kCountedMostCommon =
    "\n"
    "        SELECT\n"
    "            t.name,\n"
    "            COALESCE(json_extract(?, '$.\"' || t.rowid || '\"'), 0) AS \"count\"\n"
    "        FROM\n"
    "            \"tests\" AS \"t\"\n"
    "        ORDER BY\n"
    "            \"count\" DESC,\n"
    "            t.id\n"
    "        LIMIT 3;\n"
    "        ";

// Attempts at holding one state of the database on every slice's connection before the
// statement that counts in one go runs instead.
constexpr int kSnapshotAttempts = 3;

std::string build_list_statement(std::string_view head, std::size_t order) {
    std::string out;
    out.append(head)
        .append(kSearchParameter)
        .append(kListMiddle)
        .append(kTestsSortOrders.at(order))
        .append(kListTail);
    return out;
}

const std::string& list_statement(TestsSortOrder order) {
    static const auto statements = [] {
        std::array<std::string, kTestsSortOrders.size()> out;
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = build_list_statement(kListHead, i);
        return out;
    }();
    return statements.at(order.index);
}

const std::string& counted_list_statement(TestsSortOrder order) {
    static const auto statements = [] {
        std::array<std::string, kTestsSortOrders.size()> out;
        for (std::size_t i = 0; i < out.size(); ++i) {
            out[i] = build_list_statement(kCountedListHead, i);
        }
        return out;
    }();
    return statements.at(order.index);
}

// Orders that rank by the count of visits; the others need no count but the page's.
bool ranks_by_visits(TestsSortOrder order) {
    return kTestsSortOrders.at(order.index).starts_with("visits_count");
}

std::int64_t data_version(db::Connection& conn) {
    std::int64_t out = 0;
    conn.query_first("PRAGMA data_version;", {},
                     [&](const db::Row& row) { out = row.integer("data_version"); });
    return out;
}

// Connections of their own (outside the pool, so that taking them can never wait on the pool)
// that all read one and the same state of the database: each holds a read transaction begun
// while no commit happened, as `clock` (a connection outside any transaction) sees by the
// database's data version not changing around the beginnings. Ended (and closed) on
// destruction.
class SharedRead {
  public:
    // Gives no value when a commit came between the beginnings (the caller may try again).
    static std::optional<SharedRead> begin(db::Connection& clock,
                                           const std::filesystem::path& file) {
        SharedRead out;
        for (std::size_t i = 0; i < kSlices; ++i) {
            out.conns_[i] = db::Connection::open(file, false);
        }
        const std::int64_t before = data_version(clock);
        for (auto& conn : out.conns_) {
            conn->execute("BEGIN;");
            // A deferred transaction takes its state at its first read, so read at once.
            conn->query_first("PRAGMA schema_version;", {}, [](const db::Row&) {});
        }
        if (data_version(clock) != before) return std::nullopt;
        out.version_ = before;
        return out;
    }

    // The data version `clock` read when this state was taken: while `clock` still reads it,
    // no commit has come since, and this state is the database's current one.
    std::int64_t version() const { return version_; }

    SharedRead(SharedRead&&) = default;
    SharedRead& operator=(SharedRead&&) = delete;
    ~SharedRead() {
        for (auto& conn : conns_) {
            if (!conn || !conn->in_transaction()) continue;
            try {
                conn->execute("COMMIT;");
            } catch (const db::Error&) {
                // Closing the connection ends the transaction all the same.
            }
        }
    }

    db::Connection& operator[](std::size_t i) const { return *conns_.at(i); }

  private:
    SharedRead() = default;
    std::array<std::unique_ptr<db::Connection>, kSlices> conns_;
    std::int64_t version_ = 0;
};

struct TestVisits {
    std::int64_t test;  // rowid
    std::int64_t visits;
};

// The distinct visits of each test in slice `slice`, counted where the visit id changes along
// rows that come by test and then by visit id. No value when a row breaks that order or is not
// text, since the counting would then be wrong (the caller counts in one statement instead).
//
// Stepped through the C API: the visit id is compared where SQLite holds it, without the copy
// per row that `db::Row` makes (a fifth of the slice's time). Logged as the database layer
// logs its statements.
std::optional<std::vector<TestVisits>> count_slice(db::Connection& conn, std::size_t slice,
                                                   const std::string& search) {
    const auto where = std::source_location::current();
    const auto started = std::chrono::steady_clock::now();
    const bool last_slice = slice + 1 == kSlices;
    const std::string_view sql = last_slice ? kLastSlice : kSlice;
    std::uint64_t rows = 0;
    struct Logged {
        std::string_view sql;
        std::chrono::steady_clock::time_point started;
        const std::uint64_t& rows;
        ~Logged() {
            const auto elapsed = std::chrono::steady_clock::now() - started;
            const auto level =
                elapsed >= std::chrono::seconds(1) ? spdlog::level::warn : spdlog::level::debug;
            const auto logger = log::logger(db::kLogTarget);
            if (!logger->should_log(level)) return;
            logger->log(level, "{}; rows affected: 0, rows returned: {}, elapsed: {:.3f}ms", sql,
                        rows, std::chrono::duration<double, std::milli>(elapsed).count());
        }
    } logged{sql, started, rows};

    sqlite3* db = conn.handle();
    const auto refused = [&] {
        return db::Error(sqlite3_extended_errcode(db), sqlite3_errmsg(db), where);
    };
    const auto check = [&](int rc) {
        if (rc != SQLITE_OK) throw refused();
    };
    sqlite3_stmt* raw = nullptr;
    check(sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr));
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(raw, sqlite3_finalize);
    const auto bind = [&](int at, std::string_view text) {
        check(
            sqlite3_bind_text(raw, at, text.data(), static_cast<int>(text.size()), SQLITE_STATIC));
    };
    bind(1, kSliceStarts[slice]);
    if (!last_slice) bind(2, kSliceStarts[slice + 1]);
    bind(last_slice ? 2 : 3, search);

    std::vector<TestVisits> out;
    std::string last;
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        ++rows;
        const std::int64_t test = sqlite3_column_int64(raw, 0);
        if (sqlite3_column_type(raw, 1) != SQLITE_TEXT) return std::nullopt;
        const std::string_view visit(reinterpret_cast<const char*>(sqlite3_column_text(raw, 1)),
                                     static_cast<std::size_t>(sqlite3_column_bytes(raw, 1)));
        if (out.empty() || test != out.back().test) {
            if (!out.empty() && test < out.back().test) return std::nullopt;
            out.push_back({test, 1});
        } else if (const int c = visit.compare(last); c < 0) {
            return std::nullopt;
        } else if (c > 0) {
            ++out.back().visits;
        } else {
            continue;  // the same visit again
        }
        last.assign(visit);
    }
    if (rc != SQLITE_DONE) throw refused();
    return out;
}

// Every slice counted on its own connection of `read`, three on threads of their own and one
// on the calling thread; a slice whose thread could not start runs on the calling thread too.
// Gives the counts as the JSON object the counted statements read, or no value when a slice
// could not count. A failed statement is thrown once every thread has ended.
std::optional<std::string> count_visits(const SharedRead& read, const std::string& search) {
    std::array<std::optional<std::vector<TestVisits>>, kSlices> counts;
    std::array<std::exception_ptr, kSlices> errors;
    const auto run = [&](std::size_t slice) {
        try {
            counts[slice] = count_slice(read[slice], slice, search);
        } catch (...) {
            errors[slice] = std::current_exception();
        }
    };
    {
        std::vector<std::size_t> here = {0};
        std::vector<std::jthread> helpers;
        helpers.reserve(kSlices - 1);
        for (std::size_t slice = 1; slice < kSlices; ++slice) {
            try {
                helpers.emplace_back(run, slice);
            } catch (const std::system_error&) {
                here.push_back(slice);
            }
        }
        for (const std::size_t slice : here) run(slice);
    }  // the helpers are joined here
    for (const auto& error : errors) {
        if (error) std::rethrow_exception(error);
    }
    std::map<std::int64_t, std::int64_t> totals;
    for (const auto& slice : counts) {
        if (!slice) return std::nullopt;
        for (const auto& [test, visits] : *slice) totals[test] += visits;
    }
    std::string json = "{";
    for (const auto& [test, visits] : totals) {
        if (json.size() > 1) json += ',';
        json.append("\"").append(std::to_string(test)).append("\":").append(std::to_string(visits));
    }
    json += '}';
    return json;
}

// --- one counting for the calls that want it at once -------------------------------------------
//
// The catalogue page ordered by use and the statistics are asked for together, and each would
// count every visit test. A call that finds a counting of the same database and search text
// under way waits for it and reads its rows in the state that counting read, instead of
// counting again. That state is the one the call would have read only when no commit came
// between its taking and the counting's end (every joining call came in between): otherwise
// the joining calls count by themselves.

class Counting {
  public:
    Counting(std::string file, std::string search, SharedRead read)
        : file_(std::move(file)), search_(std::move(search)), read_(std::move(read)) {}

    bool serves(std::string_view file, std::string_view search) const {
        return file_ == file && search_ == search;
    }

    // Called by the call that counts, with its counts (none: a slice could not count) and
    // whether the state counted is still the current one; only the first call counts.
    void finish(std::optional<std::string> counts, bool current) {
        {
            const std::lock_guard lock(mutex_);
            if (finished_) return;
            counts_ = std::move(counts);
            current_ = current;
            finished_ = true;
        }
        finished_changed_.notify_all();
    }

    // Waits for the end of the counting; gives the counts when a joining call may use them.
    std::optional<std::string> wait_for_current_counts() {
        std::unique_lock lock(mutex_);
        finished_changed_.wait(lock, [&] { return finished_; });
        if (!current_) return std::nullopt;
        return counts_;
    }

    // `counted` with `counts` before `values`, in the counted state; one statement at a time.
    template <class T, class Decode>
    std::vector<T> fetch(std::string_view counted, const std::string& counts,
                         const std::vector<db::Value>& values, Decode decode) {
        std::vector<db::Value> all = db::params(counts);
        all.insert(all.end(), values.begin(), values.end());
        const std::lock_guard lock(reading_);
        return read_[0].fetch_all<T>(counted, all, decode);
    }

    const SharedRead& read() const { return read_; }

  private:
    const std::string file_;
    const std::string search_;
    SharedRead read_;
    std::mutex reading_;
    std::mutex mutex_;
    std::condition_variable finished_changed_;
    bool finished_ = false;
    bool current_ = false;
    std::optional<std::string> counts_;
};

// The countings under way, which calls coming meanwhile may join.
class Countings {
  public:
    std::shared_ptr<Counting> find(std::string_view file, std::string_view search) {
        const std::lock_guard lock(mutex_);
        for (const auto& counting : running_) {
            if (counting->serves(file, search)) return counting;
        }
        return nullptr;
    }

    void add(const std::shared_ptr<Counting>& counting) {
        const std::lock_guard lock(mutex_);
        running_.push_back(counting);
    }

    void remove(const Counting* counting) {
        const std::lock_guard lock(mutex_);
        std::erase_if(running_, [&](const auto& c) { return c.get() == counting; });
    }

  private:
    std::mutex mutex_;
    std::vector<std::shared_ptr<Counting>> running_;
};

Countings& countings() {
    static Countings out;
    return out;
}

// Counts on `counting`'s state for its own call and for the calls that join it meanwhile;
// whatever happens, it is no longer joined when this returns and its joining calls are woken.
std::optional<std::string> count_for_all(const std::shared_ptr<Counting>& counting,
                                         db::Connection& clock, const std::string& search) {
    countings().add(counting);
    // A failure leaves the joining calls to count by themselves.
    struct Ending {
        Counting* counting;
        ~Ending() {
            countings().remove(counting);
            counting->finish(std::nullopt, false);
        }
    } ending{counting.get()};
    auto counts = count_visits(counting->read(), search);
    // No call joins from here on: the state counted is the one each joining call would have
    // read at its coming when no commit has come since the state was taken.
    countings().remove(counting.get());
    counting->finish(counts, data_version(clock) == counting->read().version());
    return counts;
}

// Runs `counted` (which reads the counts of visits from its first parameter, then `values`) in
// the same state of the database the counts came from, so that its rows are those `former`
// (which counts by itself) gives with `values` in that state. The counts are those of a
// counting of the same search under way, when its state is current; else counted here. Falls
// back on `former`, on one connection of the pool, when the database has no file of its own
// to open again, when writes kept coming between the beginnings of the slices' transactions,
// or when a slice could not count.
template <class T, class Decode>
std::vector<T> fetch_with_visit_counts(db::Pool& pool, const std::string& search,
                                       std::string_view counted, std::string_view former,
                                       const std::vector<db::Value>& values, Decode decode) {
    auto clock = pool.acquire();
    const char* file = sqlite3_db_filename(clock->handle(), "main");
    if (file != nullptr && *file != '\0') {
        if (const auto joined = countings().find(file, search)) {
            if (const auto counts = joined->wait_for_current_counts()) {
                return joined->fetch<T>(counted, *counts, values, decode);
            }
        }
        for (int attempt = 0; attempt < kSnapshotAttempts; ++attempt) {
            auto read = SharedRead::begin(*clock, file);
            if (!read) continue;
            const auto counting = std::make_shared<Counting>(file, search, std::move(*read));
            const auto counts = count_for_all(counting, *clock, search);
            if (!counts) break;
            return counting->fetch<T>(counted, *counts, values, decode);
        }
    }
    return clock->fetch_all<T>(former, values, decode);
}

}  // namespace

TestsPage list_tests(db::Pool& pool, std::int32_t page, const std::string& text,
                     TestsSortOrder sort_by) {
    TestsPage out;
    const std::string search = db::like_literal(text);
    const auto values = db::params(search, page_offset(page), kPageRows);
    if (ranks_by_visits(sort_by)) {
        out.rows =
            fetch_with_visit_counts<TestList>(pool, search, counted_list_statement(sort_by),
                                              list_statement(sort_by), values, test_list_from_row);
    } else {
        // The index on the name serves the order: only the page's tests are counted.
        out.rows = pool.fetch_all<TestList>(list_statement(sort_by), values, test_list_from_row);
    }
    out.total = count_rows(pool, Table::tests, kNameContains, db::params(search));
    return out;
}

std::vector<TestCore> list_all_tests(db::Pool& pool) {
    return pool.fetch_all<TestCore>(kListAllTests, {}, test_core_from_row);
}

TestsStatistics compute_tests_statistics(db::Pool& pool) {
    TestsStatistics out;
    out.tests_count = count_rows(pool, Table::tests);
    out.used_tests_count = fetch_count(pool, kUsedTestsCount, {});
    out.most_common = fetch_with_visit_counts<Common>(pool, "", kCountedMostCommon, kMostCommon, {},
                                                      common_from_row);
    return out;
}

}  // namespace oru
