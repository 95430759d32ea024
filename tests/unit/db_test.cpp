/*
 * Exercises the SQLite layer in utils/helpers/db. It covers: how connect_database creates a
 * database file or switches one to WAL, the settings each pooled connection carries, running and
 * decoding statements, the prepared-statement cache and statement logging, the pool's sizing,
 * waiting and closing, and transactions and savepoints. Each test makes a ScratchData, so the
 * database lives in a fresh temporary folder that is removed afterwards. db::Pool::acquire hands
 * out a PooledConnection, which the tests show counted as idle again once it goes out of scope.
 * Queries pass each row to a callback as a db::Row, whose columns are read by name.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "db_support.hpp"
#include "log_capture.hpp"
#include "utils/helpers/db.hpp"

namespace oru {
namespace {

using namespace std::chrono_literals;
using test_support::integer_of;
using test_support::ScratchData;
using test_support::text_of;

// Names the journal mode column "v", the column text_of reads; in WAL mode the expected value is
// "wal".
constexpr const char* kJournalMode = "SELECT journal_mode AS v FROM pragma_journal_mode";

// Waits (bounded) until `done` holds; the pool's own clocks decide when it does.
template <class Pred>
bool eventually(Pred done, std::chrono::milliseconds limit = 5000ms) {
    // Polls every 2 ms against a steady-clock deadline, and returns false rather than hanging if
    // the condition never holds within the limit.
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// --- the database file -------------------------------------------------------------------

TEST(ConnectDatabase, CreatesAMissingFileInWalMode) {
    // The database file must be absent before connect and created by it.
    ScratchData data;
    ASSERT_FALSE(std::filesystem::exists(data.paths().database_file));
    auto pool = data.connect();
    EXPECT_TRUE(std::filesystem::exists(data.paths().database_file));
    auto conn = pool->acquire();
    EXPECT_EQ(text_of(*conn, kJournalMode), "wal");
    // The companion files lie beside the database while connections are open.
    EXPECT_TRUE(std::filesystem::exists(data.paths().database.string() + "/database.db-wal"));
    EXPECT_TRUE(std::filesystem::exists(data.paths().database.string() + "/database.db-shm"));
}

// A file made in DELETE journal mode through raw sqlite3 calls, holding one row, stands for any
// database already on disk; connecting must switch it to WAL and keep the row 7.
TEST(ConnectDatabase, SwitchesAnExistingFileToWalAndKeepsItsRows) {
    ScratchData data;
    create_app_folders(data.paths());
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(data.paths().database_file.c_str(), &raw), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw,
                               "PRAGMA journal_mode = DELETE; CREATE TABLE t(x);"
                               "INSERT INTO t VALUES (7);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(raw);
    }
    auto pool = data.connect();
    auto conn = pool->acquire();
    EXPECT_EQ(text_of(*conn, kJournalMode), "wal");
    EXPECT_EQ(integer_of(*conn, "SELECT x AS v FROM t"), 7);
}

// Both failures, a missing folder and a file whose bytes are not a database, must surface from
// connect_database as db::Error.
TEST(ConnectDatabase, FailsWhenTheFileCannotBeMade) {
    ScratchData data;  // folders not created: the database folder is missing
    EXPECT_THROW(connect_database(data.paths()), db::Error);

    create_app_folders(data.paths());
    std::ofstream(data.paths().database_file) << "this is not a database file at all, no";
    EXPECT_THROW(connect_database(data.paths()), db::Error);
}

TEST(ConnectDatabase, TakesThePathAsAFileNameNeverAsAUri) {
    ScratchData data;
    // Texts that a URI reading would take apart: a query, escapes, a scheme.
    const std::filesystem::path odd = data.base() / "a?mode=ro%20&b#c";
    // app_paths places the database under this folder, so the file's path carries "?", "%20", "&"
    // and "#".
    const auto paths = app_paths(odd);
    create_app_folders(paths);
    auto pool = connect_database(paths);
    pool->execute("CREATE TABLE t(x)");
    EXPECT_TRUE(std::filesystem::exists(paths.database_file));

    // A relative path that begins with "file:" is still a file in the working folder.
    const auto previous = std::filesystem::current_path();
    // The working folder is process-wide state, so it is put back before the check that follows,
    // which uses an absolute path.
    std::filesystem::current_path(data.base());
    {
        auto conn = db::Connection::open("file:x.db?mode=ro", true);
        conn->execute("CREATE TABLE t(x)");
    }
    std::filesystem::current_path(previous);
    // The file name keeps every character, including the colon and the query, which shows that no
    // URI parsing took place.
    EXPECT_TRUE(std::filesystem::exists(data.base() / "file:x.db?mode=ro"));
}

// --- settings of every connection ----------------------------------------------------------

TEST(PooledConnections, EachHasTheProgramsSettings) {
    ScratchData data;
    auto pool = data.connect();
    // The CHECK list is double-quoted; the later insert of 'c' is refused only if "a" and "b" are
    // read as string literals and not as column names.
    pool->execute(
        R"(CREATE TABLE parent (id TEXT PRIMARY KEY, kind TEXT CHECK (kind IN ("a", "b"))))");
    pool->execute("CREATE TABLE child (parent_id TEXT REFERENCES parent (id))");

    // All ten at once, so that every one of them is a distinct connection.
    std::vector<db::PooledConnection> held;
    // Holding ten acquisitions at once forces ten distinct connections, which the size() of 10
    // below confirms.
    for (int i = 0; i < 10; ++i) held.push_back(pool->acquire());
    EXPECT_EQ(pool->size(), 10u);
    for (auto& conn : held) {
        EXPECT_EQ(integer_of(*conn, "SELECT foreign_keys AS v FROM pragma_foreign_keys"), 1);
        // Each connection must have foreign keys on and a busy timeout of 5000 ms.
        EXPECT_EQ(integer_of(*conn, "SELECT timeout AS v FROM pragma_busy_timeout"), 5000);
        // A double-quoted text that names no column reads as a string literal.
        EXPECT_EQ(text_of(*conn, R"(SELECT "plain text" AS v)"), "plain text");
        try {
            conn->execute("INSERT INTO child VALUES ('nobody')");
            ADD_FAILURE() << "a child without parent was accepted";
        } catch (const db::Error& e) {
            // The caller must get the extended code (FOREIGNKEY), not just the primary
            // SQLITE_CONSTRAINT.
            EXPECT_EQ(e.code(), SQLITE_CONSTRAINT_FOREIGNKEY);
        }
        // The schema's double-quoted CHECK texts are literals too.
        EXPECT_THROW(conn->execute("INSERT INTO parent VALUES ('p', 'c')"), db::Error);
    }
}

// --- statements ------------------------------------------------------------------------------

class Statements : public ::testing::Test {
  protected:
    // One row covering every storage class: text, integer, real, blob and NULL, plus 2^40 (too
    // large for 32 bits) and a bool stored as an integer.
    void SetUp() override {
        pool = data.connect();
        pool->execute(
            "CREATE TABLE r (t TEXT, i INTEGER, f REAL, b BLOB, n TEXT, big INTEGER, flag "
            "INTEGER)");
        pool->execute(
            "INSERT INTO r VALUES (?, ?, ?, ?, ?, ?, ?)",
            db::params("x", 42, 2.5, db::Blob{1, 2, 3}, nullptr, std::int64_t{1} << 40, true));
    }
    ScratchData data;
    std::shared_ptr<db::Pool> pool;
};

// A join repeats names: whatever order the columns are read in, row after row, a repeated
// name gives its first column.
TEST_F(Statements, ARepeatedColumnNameGivesItsFirstColumnInAnyReadingOrder) {
    std::vector<std::int64_t> read;
    pool->query(R"(SELECT 1 AS "a", 2 AS "b", 3 AS "a", 4 AS "c"
                   UNION ALL SELECT 5, 6, 7, 8)",
                {}, [&](const db::Row& row) {
                    // The reading order varies and repeats names, so any name lookup kept between
                    // reads must still give the first match. For example, "a" gives 1 on the first
                    // row and 5 on the second, never 3 or 7.
                    for (const char* name : {"c", "a", "b", "a", "a", "c", "b"}) {
                        read.push_back(row.integer(name));
                    }
                    // An unknown name throws Failure rather than giving a default value.
                    EXPECT_THROW((void)row.integer("d"), Failure);
                });
    EXPECT_EQ(read, (std::vector<std::int64_t>{4, 1, 2, 1, 1, 4, 2, 8, 5, 6, 5, 5, 8, 6}));
}

TEST_F(Statements, RowsAreReadByNameWithTheirTypesChecked) {
    pool->query_first("SELECT * FROM r", {}, [](const db::Row& row) {
        EXPECT_EQ(row.text("t"), "x");
        EXPECT_EQ(row.integer("i"), 42);
        EXPECT_EQ(row.int32("i"), 42);
        EXPECT_EQ(row.real("f"), 2.5);
        // An integer column may be read as a real, widening 42 to 42.0; the opposite read,
        // integer("f"), is refused below.
        EXPECT_EQ(row.real("i"), 42.0);
        EXPECT_EQ(row.blob("b"), (db::Blob{1, 2, 3}));
        EXPECT_TRUE(row.boolean("flag"));
        EXPECT_EQ(row.optional_text("n"), std::nullopt);
        EXPECT_EQ(row.optional_text("t"), "x");
        EXPECT_EQ(row.optional_integer("n"), std::nullopt);
        EXPECT_EQ(row.type("b"), SQLITE_BLOB);
    });

    struct Case {
        const char* what;
        std::function<void(const db::Row&)> read;
        const char* message;
    };
    // Each refusal is listed with its exact message; the 32-bit case quotes the value itself, 2^40
    // = 1099511627776.
    const std::vector<Case> refused = {
        {"text of an integer", [](const db::Row& r) { (void)r.text("i"); },
         "error occurred while decoding column \"i\": mismatched types; expected TEXT, found "
         "INTEGER"},
        {"text of NULL", [](const db::Row& r) { (void)r.text("n"); },
         "error occurred while decoding column \"n\": mismatched types; expected TEXT, found NULL"},
        {"integer of a real", [](const db::Row& r) { (void)r.integer("f"); },
         "error occurred while decoding column \"f\": mismatched types; expected INTEGER, found "
         "REAL"},
        {"i32 out of range", [](const db::Row& r) { (void)r.int32("big"); },
         "error occurred while decoding column \"big\": value 1099511627776 out of range for a "
         "32-bit integer"},
        {"missing column", [](const db::Row& r) { (void)r.text("nope"); },
         "no column found for name: nope"},
    };
    // Each refusal must come out of query_first as a Failure carrying exactly its message.
    for (const auto& c : refused) {
        try {
            pool->query_first("SELECT * FROM r", {}, c.read);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const Failure& e) {
            EXPECT_STREQ(e.what(), c.message) << c.what;
        }
    }
}

// Values must match placeholders exactly. In execute_many the total is summed across the
// statements: "SELECT ?; SELECT ?, ?;" needs 1 + 2 = 3 values, so two fail, and two placeholders
// given three values fail too.
TEST_F(Statements, ParameterCountsMustMatch) {
    EXPECT_THROW(pool->execute("SELECT ?", {}), db::Error);
    EXPECT_THROW(pool->execute("SELECT ?", db::params(1, 2)), db::Error);
    auto conn = pool->acquire();
    EXPECT_THROW(conn->execute_many("SELECT ?; SELECT ?, ?;", db::params(1, 2)), db::Error);
    EXPECT_THROW(conn->execute_many("SELECT ?; SELECT ?;", db::params(1, 2, 3)), db::Error);
}

// Values are dealt out in order, by each statement's own count of placeholders: two to the first
// INSERT and two to the second. The extra ";" and the trailing comment count as nothing to run.
TEST_F(Statements, ExecuteManyHandsOutValuesByEachStatementsPlaceholders) {
    auto conn = pool->acquire();
    conn->execute("CREATE TABLE m (a, b, c)");
    conn->execute_many(
        "\n  INSERT INTO m VALUES (?, ?, 0);\n  INSERT INTO m VALUES (?, 1, ?);; -- done\n",
        db::params("a1", "b1", "a2", "c2"));
    const auto rows =
        conn->fetch_all<std::string>("SELECT a || ',' || b || ',' || c AS v FROM m ORDER BY rowid",
                                     {}, [](const db::Row& r) { return r.text("v"); });
    EXPECT_EQ(rows, (std::vector<std::string>{"a1,b1,0", "a2,1,c2"}));
}

// execute takes a single statement; a second one makes it throw before any DELETE runs, so the one
// row survives.
TEST_F(Statements, ATextWithASecondStatementIsRefusedNotHalfRun) {
    EXPECT_THROW(pool->execute("DELETE FROM r; DELETE FROM r"), db::Error);
    auto conn = pool->acquire();
    EXPECT_EQ(integer_of(*conn, "SELECT count(*) AS v FROM r"), 1);
    // Trailing empty statements are nothing to run.
    EXPECT_EQ(integer_of(*conn, "SELECT count(*) AS v FROM r;;"), 1);
}

// execute returns the rows changed by that statement alone: a SELECT or CREATE run after an UPDATE
// gives 0, not the earlier count.
TEST_F(Statements, ChangedRowsAreCountedPerStatement) {
    auto conn = pool->acquire();
    EXPECT_EQ(conn->execute("UPDATE r SET i = 1"), 1);
    EXPECT_EQ(conn->execute("SELECT * FROM r"), 0);
    EXPECT_EQ(conn->execute("UPDATE r SET i = 1 WHERE 0"), 0);
    EXPECT_EQ(conn->execute("CREATE TABLE other(x)"), 0);
}

// A refusal comes back as the extended code (the statement reset, the connection usable);
// a text that does not prepare is still thrown.
TEST_F(Statements, TryExecuteGivesARefusalsCodeInsteadOfThrowing) {
    auto conn = pool->acquire();
    conn->execute("CREATE TABLE u (k TEXT PRIMARY KEY, v TEXT NOT NULL)");
    const std::string_view insert = "INSERT INTO u VALUES (?, ?)";
    // On success try_execute gives SQLITE_OK; on a refusal it gives the extended constraint code.
    // The refused inserts leave no rows behind, as the final read of only a1 and b3 shows.
    EXPECT_EQ(conn->try_execute(insert, db::params("a", "1")), SQLITE_OK);
    EXPECT_EQ(conn->try_execute(insert, db::params("a", "2")), SQLITE_CONSTRAINT_PRIMARYKEY);
    EXPECT_EQ(conn->try_execute(insert, db::params("b", nullptr)), SQLITE_CONSTRAINT_NOTNULL);
    EXPECT_EQ(conn->try_execute(insert, db::params("b", "3")), SQLITE_OK);
    // A missing table fails at prepare, and one value for two placeholders fails at bind;
    // try_execute still throws for both.
    EXPECT_THROW(conn->try_execute("INSERT INTO missing VALUES (1)"), db::Error);
    EXPECT_THROW(conn->try_execute(insert, db::params("c")), db::Error);
    std::vector<std::string> kept;
    conn->query("SELECT k || v AS kv FROM u ORDER BY k", {},
                [&](const db::Row& row) { kept.push_back(row.text("kv")); });
    EXPECT_EQ(kept, (std::vector<std::string>{"a1", "b3"}));
}

// The three ways to run one statement meet each end of it alike, each in its own form:
// `execute` gives the rows changed and throws every failure; `try_execute` gives the failure's
// extended code; `execute_unless_refused` gives false for a refusal of a row's identity (a
// taken key or unique value, an unknown referenced row) and throws everything else. A text
// that does not prepare, or values that do not bind, are thrown by all three.
TEST_F(Statements, TheThreeWaysToRunAStatementAnswerEachOutcome) {
    auto conn = pool->acquire();
    // The schema sets up every kind of refusal: a primary key, a unique column, a foreign key, NOT
    // NULL, a CHECK, and a trigger that raises ABORT when n is 'x'.
    conn->execute_script(R"(
        CREATE TABLE p (k TEXT PRIMARY KEY);
        CREATE TABLE c (k TEXT PRIMARY KEY, u TEXT UNIQUE, p TEXT REFERENCES p(k),
                        n TEXT NOT NULL, v INTEGER CHECK (v >= 0));
        CREATE TRIGGER no_x BEFORE INSERT ON c WHEN NEW.n = 'x'
            BEGIN SELECT RAISE(ABORT, 'no x'); END;
        INSERT INTO p VALUES ('p1');
        INSERT INTO c VALUES ('k1', 'u1', 'p1', 'n', 0), ('k2', 'u2', NULL, 'n', 0);
    )");
    const std::string_view insert = "INSERT INTO c VALUES (?, ?, ?, ?, ?)";
    // `changed` is checked only when code is SQLITE_OK, and `message` only when it is not.
    struct Case {
        const char* what;
        std::string_view sql;
        std::vector<db::Value> values;
        int code;              // SQLITE_OK when it runs
        std::int64_t changed;  // when it runs
        const char* message;   // when it fails
    };
    // The last case overflows while the statement steps, not while it prepares: abs of the
    // smallest 64-bit integer has no positive counterpart, so the code is a plain SQLITE_ERROR.
    const std::vector<Case> cases = {
        {"an insert", insert, db::params("k3", "u3", "p1", "n", 1), SQLITE_OK, 1, nullptr},
        {"an update of every row", "UPDATE c SET v = v + 1", {}, SQLITE_OK, 2, nullptr},
        {"an update of none", "UPDATE c SET v = 1 WHERE 0", {}, SQLITE_OK, 0, nullptr},
        {"a read", "SELECT * FROM c", {}, SQLITE_OK, 0, nullptr},
        {"a taken key", insert, db::params("k1", "u3", "p1", "n", 1), SQLITE_CONSTRAINT_PRIMARYKEY,
         0, "error returned from database: (code: 1555) UNIQUE constraint failed: c.k"},
        {"a taken unique value", insert, db::params("k3", "u1", "p1", "n", 1),
         SQLITE_CONSTRAINT_UNIQUE, 0,
         "error returned from database: (code: 2067) UNIQUE constraint failed: c.u"},
        {"the second row of an update taking a unique value",
         "UPDATE c SET u = 'same'",
         {},
         SQLITE_CONSTRAINT_UNIQUE,
         0,
         "error returned from database: (code: 2067) UNIQUE constraint failed: c.u"},
        {"an unknown referenced row", insert, db::params("k3", "u3", "nope", "n", 1),
         SQLITE_CONSTRAINT_FOREIGNKEY, 0,
         "error returned from database: (code: 787) FOREIGN KEY constraint failed"},
        {"a missing value", insert, db::params("k3", "u3", "p1", nullptr, 1),
         SQLITE_CONSTRAINT_NOTNULL, 0,
         "error returned from database: (code: 1299) NOT NULL constraint failed: c.n"},
        {"a broken check", insert, db::params("k3", "u3", "p1", "n", -1), SQLITE_CONSTRAINT_CHECK,
         0, "error returned from database: (code: 275) CHECK constraint failed: v >= 0"},
        {"a trigger's refusal", insert, db::params("k3", "u3", "p1", "x", 1),
         SQLITE_CONSTRAINT_TRIGGER, 0, "error returned from database: (code: 1811) no x"},
        {"a failure while stepping",
         "SELECT abs(-9223372036854775807 - 1)",
         {},
         SQLITE_ERROR,
         0,
         "error returned from database: (code: 1) integer overflow"},
    };
    // Checks both the extended code and the full message of the thrown db::Error.
    const auto expect_thrown = [](const Case& c, const std::function<void()>& run) {
        try {
            run();
            ADD_FAILURE() << "not thrown";
        } catch (const db::Error& e) {
            EXPECT_EQ(e.code(), c.code);
            EXPECT_STREQ(e.what(), c.message);
        }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each run is rolled back: every call meets the statement on the same rows.
        {
            const db::Transaction scope(*conn);
            if (c.code == SQLITE_OK) {
                EXPECT_EQ(conn->execute(c.sql, c.values), c.changed);
            } else {
                expect_thrown(c, [&] { conn->execute(c.sql, c.values); });
            }
        }
        {
            const db::Transaction scope(*conn);
            EXPECT_EQ(conn->try_execute(c.sql, c.values), c.code);
        }
        {
            const db::Transaction scope(*conn);
            // Outcomes that refused_identity does not cover, such as NOT NULL, CHECK, the trigger
            // and the overflow, must still throw from execute_unless_refused.
            if (c.code == SQLITE_OK || db::refused_identity(c.code)) {
                EXPECT_EQ(conn->execute_unless_refused(c.sql, c.values), c.code == SQLITE_OK);
            } else {
                expect_thrown(c, [&] { conn->execute_unless_refused(c.sql, c.values); });
            }
        }
    }
    // Failures to prepare or to bind fall outside the refused-or-accepted split, so all three
    // calls throw.
    for (const auto& [sql, values] :
         std::vector<std::pair<std::string_view, std::vector<db::Value>>>{
             {"INSERT INTO missing VALUES (1)", {}}, {insert, db::params("k3")}}) {
        SCOPED_TRACE(sql);
        EXPECT_THROW(conn->execute(sql, values), db::Error);
        EXPECT_THROW(conn->try_execute(sql, values), db::Error);
        EXPECT_THROW(conn->execute_unless_refused(sql, values), db::Error);
    }
    // Every statement was reset after its failure: the rows are as they were, and the same
    // texts run again.
    EXPECT_EQ(integer_of(*conn, "SELECT count(*) AS v FROM c WHERE v = 0"), 2);
    // Outside any Transaction this insert commits at once; getting 1 shows the cached statement
    // was left in a usable state after its earlier failures.
    EXPECT_EQ(conn->execute(insert, db::params("k3", "u3", "p1", "n", 1)), 1);
}

// Statements prepared on the handle by text, but for the pool's liveness test, which the
// connection keeps outside the cache.
std::multiset<std::string> prepared(db::Connection& conn) {
    std::multiset<std::string> out;
    for (sqlite3_stmt* s = sqlite3_next_stmt(conn.handle(), nullptr); s != nullptr;
         s = sqlite3_next_stmt(conn.handle(), s)) {
        // sqlite3_next_stmt walks every statement still prepared on the handle, so a statement the
        // cache has finalised no longer appears.
        if (std::string_view(sqlite3_sql(s)) != "SELECT 1") out.insert(sqlite3_sql(s));
    }
    return out;
}

// Texts 0 to 99 fill the cache. Using 0 again leaves 1 as the least recently used, so adding 100
// removes 1 and keeps 0, for exactly 100 entries.
TEST_F(Statements, TheCacheKeepsTheHundredMostRecentlyUsedTexts) {
    auto conn = pool->acquire();
    const auto text = [](int i) { return "SELECT " + std::to_string(i) + " AS v"; };
    for (int i = 0; i < 100; ++i) integer_of(*conn, text(i));
    integer_of(*conn, text(0));    // used again: now the most recent
    integer_of(*conn, text(100));  // one over the limit: the least recent goes
    const auto kept = prepared(*conn);
    EXPECT_EQ(kept.size(), 100u);
    EXPECT_EQ(kept.count(text(0)), 1u);
    EXPECT_EQ(kept.count(text(1)), 0u);
    EXPECT_EQ(kept.count(text(100)), 1u);
    // The same text again reuses its statement instead of preparing another.
    integer_of(*conn, text(100));
    EXPECT_EQ(prepared(*conn).count(text(100)), 1u);
}

// The same text runs again while its own statement is still stepping through the outer rows. The
// cross product xx, xy, yx, yy shows that both loops ran to their end without disturbing each
// other.
TEST_F(Statements, ATextCanRunInsideItsOwnRows) {
    auto conn = pool->acquire();
    conn->execute("INSERT INTO r (t) VALUES ('y')");
    const std::string sql = "SELECT t FROM r WHERE t IS NOT NULL ORDER BY t";
    std::vector<std::string> seen;
    conn->query(sql, {}, [&](const db::Row& outer) {
        conn->query(sql, {}, [&](const db::Row& inner) {
            seen.push_back(outer.text("t") + inner.text("t"));
        });
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"xx", "xy", "yx", "yy"}));
}

// --- statement logging -------------------------------------------------------------------

TEST_F(Statements, EachStatementIsLoggedOnceByItsTextNeverItsValues) {
    // Gathers log records while the test runs; the bound value "s3cr3t-value" must not appear in
    // any of them.
    test_support::LogCapture capture;
    const std::string sql = "SELECT count(*) AS v FROM r WHERE t = ?";
    pool->query(sql, db::params("s3cr3t-value"), [](const db::Row&) {});
    EXPECT_THROW(pool->execute("INSERT INTO missing VALUES (?)", db::params("s3cr3t-value")),
                 db::Error);

    std::vector<test_support::Record> mine;
    for (const auto& r : capture.records()) {
        EXPECT_EQ(r.text.find("s3cr3t"), std::string::npos) << r.text;
        if (r.target == db::kLogTarget) mine.push_back(r);
    }
    // There must be exactly one db::kLogTarget record per statement, the failing one included, and
    // each must begin with its SQL text followed by ";".
    ASSERT_EQ(mine.size(), 2u);
    EXPECT_EQ(mine[0].level, spdlog::level::debug);
    EXPECT_EQ(mine[0].text.rfind(sql + ";", 0), 0u) << mine[0].text;
    EXPECT_EQ(mine[1].text.rfind("INSERT INTO missing VALUES (?);", 0), 0u) << mine[1].text;
}

TEST_F(Statements, AStatementOfASecondOrMoreIsLoggedAsAWarning) {
    auto conn = pool->acquire();
    // A function that holds the statement for a little over a second.
    sqlite3_create_function(
        conn->handle(), "slow", 0, SQLITE_UTF8, nullptr,
        [](sqlite3_context* ctx, int, sqlite3_value**) {
            // Sleeping 1100 ms keeps the statement just past the one-second mark that turns a log
            // record into a warning.
            std::this_thread::sleep_for(1100ms);
            sqlite3_result_int(ctx, 1);
        },
        nullptr, nullptr);
    test_support::LogCapture capture;
    conn->execute("SELECT slow()");
    conn->execute("SELECT 2");
    std::vector<spdlog::level::level_enum> levels;
    for (const auto& r : capture.records()) {
        if (r.target == db::kLogTarget) levels.push_back(r.level);
    }
    // Only the slow statement is logged as a warning; the quick one stays at debug.
    EXPECT_EQ(levels, (std::vector{spdlog::level::warn, spdlog::level::debug}));
}

// --- the pool --------------------------------------------------------------------------------

TEST(Pool, TheEleventhAcquisitionWaitsAndFailsAfterTheWait) {
    ScratchData data;
    db::PoolOptions options;
    // A 200 ms acquire timeout keeps the failing wait short, and the PoolTimedOut must not arrive
    // any sooner than that.
    options.acquire_timeout = 200ms;
    auto pool = data.connect(options);
    std::vector<db::PooledConnection> held;
    // Ten held connections fill the pool, as the size() of 10 below confirms.
    for (int i = 0; i < 10; ++i) held.push_back(pool->acquire());

    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(pool->acquire(), db::PoolTimedOut);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
    EXPECT_EQ(pool->size(), 10u);
    // A waiter that timed out leaves the queue, so waiting() is back to 0.
    EXPECT_EQ(pool->waiting(), 0u);

    // Giving one connection back frees a place, so the next acquire succeeds.
    held.pop_back();
    EXPECT_NO_THROW(pool->acquire());
}

TEST(Pool, WaitersAreServedInArrivalOrderAndASlowWaitIsLogged) {
    ScratchData data;
    db::PoolOptions options;
    // With one connection and a 1 ms slow threshold, every waiter both queues and passes the
    // threshold.
    options.max_connections = 1;
    options.slow_acquire = 1ms;
    auto pool = data.connect(options);
    std::optional<db::PooledConnection> held(pool->acquire());
    test_support::LogCapture capture;

    std::mutex m;
    std::vector<int> order;
    const auto waiter = [&](int id) {
        auto conn = pool->acquire();
        std::lock_guard lock(m);
        order.push_back(id);
    };
    std::vector<std::thread> threads;
    constexpr int kWaiters = 8;
    for (int id = 1; id <= kWaiters; ++id) {
        threads.emplace_back(waiter, id);
        // Each thread starts only after the one before it is counted as waiting, which fixes the
        // arrival order at 1 to 8.
        ASSERT_TRUE(eventually([&] { return pool->waiting() == static_cast<std::size_t>(id); }));
    }
    // Releasing the single connection hands it to waiter 1; as each waiter finishes, the
    // connection passes on in the order the threads arrived.
    held.reset();
    for (auto& t : threads) t.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));

    int warnings = 0;
    for (const auto& r : capture.records()) {
        if (r.target == db::kLogTarget && r.level == spdlog::level::warn &&
            r.text.find("time to acquire exceeded slow threshold") != std::string::npos) {
            ++warnings;
        }
    }
    // One slow-acquire warning per waiter, eight in all.
    EXPECT_EQ(warnings, kWaiters);
}

TEST(Pool, ConnectionsAreOpenedOnDemandAndReused) {
    ScratchData data;
    auto pool = data.connect();
    EXPECT_EQ(pool->size(), 1u);  // the first one, opened at once and kept idle
    EXPECT_EQ(pool->idle(), 1u);
    sqlite3* first = nullptr;
    {
        auto a = pool->acquire();
        first = a->handle();
        auto b = pool->acquire();
        // While a is held, a second acquire must open a new handle.
        EXPECT_NE(b->handle(), first);
        EXPECT_EQ(pool->size(), 2u);
    }
    EXPECT_EQ(pool->idle(), 2u);
    // The most recently given back serves next; no third one is opened.
    EXPECT_EQ(pool->acquire()->handle(), first);
    EXPECT_EQ(pool->size(), 2u);
}

TEST(Pool, IdleAndOldConnectionsAreClosed) {
    ScratchData data;
    db::PoolOptions idle;
    // With a 50 ms idle timeout, both connections given back idle must be closed, leaving size 0.
    idle.idle_timeout = 50ms;
    auto pool = data.connect(idle);
    { auto a = pool->acquire(), b = pool->acquire(); }
    EXPECT_TRUE(eventually([&] { return pool->size() == 0; }));
    EXPECT_NO_THROW(pool->execute("SELECT 1"));  // and a new one opens on demand

    db::PoolOptions old;
    // A 50 ms lifetime runs out while the connection is still held; once it is given back, it must
    // be closed rather than kept.
    old.max_lifetime = 50ms;
    auto pool2 = data.connect(old);
    {
        auto conn = pool2->acquire();
        std::this_thread::sleep_for(60ms);
    }
    EXPECT_TRUE(eventually([&] { return pool2->size() == 0; }));
}

TEST(Pool, OpeningNeedsAnExistingFile) {
    ScratchData data;
    create_app_folders(data.paths());
    // Pool::open does not create a missing file, and its failure leaves no file behind.
    EXPECT_THROW(db::Pool::open(data.paths().database_file), db::Error);
    EXPECT_FALSE(std::filesystem::exists(data.paths().database_file));
}

// --- transactions ------------------------------------------------------------------------

class Transactions : public ::testing::Test {
  protected:
    // Each test starts with an empty table t on a fresh database.
    void SetUp() override {
        pool = data.connect();
        pool->execute("CREATE TABLE t (x TEXT)");
    }
    // Counts through its own acquisition, taken after the earlier scopes have given their
    // connections back.
    std::int64_t rows() {
        auto conn = pool->acquire();
        return integer_of(*conn, "SELECT count(*) AS v FROM t");
    }
    ScratchData data;
    std::shared_ptr<db::Pool> pool;
};

TEST_F(Transactions, CommittedWorkStaysAndUncommittedWorkIsRolledBack) {
    {
        auto conn = pool->acquire();
        // commit() keeps this row; the second Transaction below ends without commit, so its row is
        // dropped.
        db::Transaction tx(*conn);
        conn->execute("INSERT INTO t VALUES ('kept')");
        tx.commit();
    }
    {
        auto conn = pool->acquire();
        db::Transaction tx(*conn);
        conn->execute("INSERT INTO t VALUES ('dropped')");
    }
    EXPECT_EQ(rows(), 1);
}

TEST_F(Transactions, AFailingTaskRollsItsTransactionBack) {
    const auto task = [&] {
        auto conn = pool->acquire();
        db::Transaction tx(*conn);
        conn->execute("INSERT INTO t VALUES ('half')");
        conn->execute("INSERT INTO nowhere VALUES ('fails')");
        tx.commit();
    };
    // The second insert throws before commit(); unwinding destroys tx, which rolls the first
    // insert back.
    EXPECT_THROW(task(), db::Error);
    EXPECT_EQ(rows(), 0);
    auto conn = pool->acquire();
    // The connection used afterwards must not still be inside a transaction.
    EXPECT_FALSE(conn->in_transaction());
}

TEST_F(Transactions, AConnectionGivenBackInATransactionIsRolledBackBeforeItServesAgain) {
    {
        auto conn = pool->acquire();
        // A raw BEGIN goes around db::Transaction, so only the pool, when the connection is given
        // back, can roll this work back.
        conn->execute("BEGIN");
        conn->execute("INSERT INTO t VALUES ('abandoned')");
    }
    // Rolled back and kept for the next task, not merely closed.
    EXPECT_EQ(pool->size(), 1u);
    EXPECT_EQ(pool->idle(), 1u);
    auto again = pool->acquire();
    EXPECT_FALSE(again->in_transaction());
    EXPECT_EQ(integer_of(*again, "SELECT count(*) AS v FROM t"), 0);

    // Its write lock is gone too: another connection writes without waiting.
    auto other = pool->acquire();
    // A busy timeout of zero means that if the abandoned write lock were still held, this insert
    // would fail at once instead of waiting.
    sqlite3_busy_timeout(other->handle(), 0);
    EXPECT_EQ(other->execute("INSERT INTO t VALUES ('free')"), 1);
}

TEST_F(Transactions, ATransactionHoldsTheWriteLockFromItsStart) {
    auto a = pool->acquire();
    auto b = pool->acquire();
    // b's insert must be refused while a has only read inside its transaction, which shows the
    // write lock is taken when the transaction begins, not at its first write.
    db::Transaction tx(*a);
    (void)integer_of(*a, "SELECT count(*) AS v FROM t");
    // Another writer cannot slip in between this read and a later write.
    sqlite3_busy_timeout(b->handle(), 0);
    try {
        b->execute("INSERT INTO t VALUES ('b')");
        ADD_FAILURE() << "a second writer got in";
    } catch (const db::Error& e) {
        // Only the primary code is compared; the 0xff mask drops the extended bits.
        EXPECT_EQ(e.code() & 0xff, SQLITE_BUSY);
    }
    a->execute("INSERT INTO t VALUES ('a')");
    tx.commit();
    EXPECT_EQ(rows(), 1);
}

// A Savepoint destroyed without release() undoes its own work and leaves the outer transaction
// standing; a released one keeps its work, so two rows are committed.
TEST_F(Transactions, ASavepointIsUndoneUnlessReleased) {
    auto conn = pool->acquire();
    db::Transaction tx(*conn);
    conn->execute("INSERT INTO t VALUES ('outer')");
    {
        db::Savepoint sp(*conn, "inner");
        conn->execute("INSERT INTO t VALUES ('undone')");
    }
    {
        db::Savepoint sp(*conn, "inner");
        conn->execute("INSERT INTO t VALUES ('kept')");
        sp.release();
    }
    tx.commit();
    EXPECT_EQ(rows(), 2);
}

}  // namespace
}  // namespace oru
