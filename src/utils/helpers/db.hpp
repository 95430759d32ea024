// The database layer: RAII over the SQLite C API, the connection pool, transactions and the
// typed row reader every service uses. Outside text reaches SQL only as bound parameters.
// Connections, statements and rows are built in db_connection.cpp, the pool in db_pool.cpp,
// transactions and savepoints in db_transaction.cpp.
//
// Every statement is logged once when it ends, by its text and never by its values (target
// "oru_lib::utils::helpers::db"): at debug level, or at warning level when it took 1 s or more.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "utils/panic.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace oru {

struct AppPaths;

namespace db {

inline constexpr const char* kLogTarget = "oru_lib::utils::helpers::db";

// A failed SQLite call: the failure of the command whose statement it was. `code` is SQLite's
// extended result code.
class Error : public Failure {
  public:
    Error(int code, std::string message, std::source_location where);
    int code() const { return code_; }

  private:
    int code_;
};

// Whether `code` (an extended result code) is SQLite refusing a row for its identity: a
// primary key or unique value already taken, or a referenced row that does not exist. These
// are the refusals the write commands skip on purpose (a taken name or id, an unknown id);
// every other failure of a write is the failure of its command.
bool refused_identity(int code);

// No connection became free within the pool's wait.
class PoolTimedOut : public Failure {
  public:
    explicit PoolTimedOut(std::source_location where);
};

using Blob = std::vector<std::uint8_t>;

// A bound parameter. `nullptr` binds NULL.
using Value = std::variant<std::nullptr_t, std::int64_t, double, std::string, Blob>;

Value to_value(std::nullptr_t);
Value to_value(std::int32_t v);
Value to_value(std::int64_t v);
Value to_value(double v);
Value to_value(bool v);
Value to_value(std::string_view v);
Value to_value(const std::string& v);
Value to_value(const char* v);  // a null pointer binds NULL
Value to_value(const Blob& v);
template <class T>
Value to_value(const std::optional<T>& v) {
    return v ? to_value(*v) : Value(nullptr);
}

template <class... Args>
std::vector<Value> params(const Args&... args) {
    return {to_value(args)...};
}

// `text` as a piece of a LIKE pattern that matches it literally: "%", "_" and the escape
// character itself are preceded by the escape character, which the statement names with
// `ESCAPE '\'` after the pattern. A text without them is returned as it is.
inline std::string like_literal(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '%' || c == '_' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// The current row of a statement being stepped. Columns are read by name; every getter checks
// the stored type and fails (naming the column and the type found) when it does not match.
class Row {
  public:
    explicit Row(sqlite3_stmt* stmt) : stmt_(stmt) {}

    bool is_null(std::string_view column) const;
    std::string text(std::string_view column) const;      // TEXT
    std::int64_t integer(std::string_view column) const;  // INTEGER
    std::int32_t int32(std::string_view column) const;    // INTEGER within i32
    double real(std::string_view column) const;           // REAL (or INTEGER)
    bool boolean(std::string_view column) const;          // INTEGER, true when not 0
    Blob blob(std::string_view column) const;             // BLOB
    std::optional<std::string> optional_text(std::string_view column) const;
    std::optional<std::int64_t> optional_integer(std::string_view column) const;
    std::optional<double> optional_real(std::string_view column) const;
    // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL.
    int type(std::string_view column) const;

  private:
    int index(std::string_view column) const;
    sqlite3_stmt* stmt_;
    // The statement's column names, read once for all its rows. A name that repeats an earlier
    // column's is marked shadowed, so that the first of equal names is the one found.
    struct Column {
        std::string_view name;
        bool shadowed = false;
    };
    mutable std::vector<Column> names_;
    mutable bool named_ = false;
    // Where the next lookup starts: readers take columns mostly in the statement's order,
    // each often twice (null or not, then the value), so the column found last or the one
    // after it is usually the one asked for next.
    mutable std::size_t last_ = 0;
};

// One open database connection, used by one task at a time. Statements are prepared once per
// text and kept in a cache of 100 statements keyed by text (least recently used goes first).
class Connection {
  public:
    static constexpr std::size_t kCachedStatements = 100;

    // Opens `path` with the program's connection settings: foreign keys on, busy timeout 5 s,
    // double-quoted string literals enabled, and the path taken as a file name, never as a URI.
    static std::unique_ptr<Connection> open(const std::filesystem::path& path, bool create);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs one statement; returns the number of rows it changed.
    std::int64_t execute(std::string_view sql, const std::vector<Value>& values = {},
                         std::source_location where = std::source_location::current());
    // Runs one statement like `execute`, but gives SQLite's refusal of it (a constraint, say)
    // as its extended result code instead of throwing it: 0 (SQLITE_OK) when it ran. For
    // callers that expect refusals and drop them, where the exception would cost more than
    // the statement. A text that does not prepare, or values that do not bind, still throw.
    int try_execute(std::string_view sql, const std::vector<Value>& values = {},
                    std::source_location where = std::source_location::current());
    // Runs one statement like `execute`; false, with nothing changed, when SQLite refuses the
    // row for its identity (`refused_identity`). Every other failure is thrown.
    bool execute_unless_refused(std::string_view sql, const std::vector<Value>& values = {},
                                std::source_location where = std::source_location::current());
    // Runs one statement and calls `on_row` for each row it gives.
    void query(std::string_view sql, const std::vector<Value>& values,
               const std::function<void(const Row&)>& on_row,
               std::source_location where = std::source_location::current());
    // Runs one statement up to its first row only; false when it gives no row.
    bool query_first(std::string_view sql, const std::vector<Value>& values,
                     const std::function<void(const Row&)>& on_row,
                     std::source_location where = std::source_location::current());
    // Runs a text of several statements, each with as many of `values` as it has placeholders,
    // in order (one query made of several statements). Each statement commits by itself unless
    // a transaction is open; one that fails stops the rest. Such texts bypass the cache.
    void execute_many(std::string_view sql, const std::vector<Value>& values = {},
                      std::source_location where = std::source_location::current());
    // Runs a script without parameters (schema, pragmas), statement by statement.
    void execute_script(std::string_view sql,
                        std::source_location where = std::source_location::current());

    template <class T, class Decode>
    std::vector<T> fetch_all(std::string_view sql, const std::vector<Value>& values, Decode decode,
                             std::source_location where = std::source_location::current()) {
        std::vector<T> out;
        query(
            sql, values, [&](const Row& row) { out.push_back(decode(row)); }, where);
        return out;
    }
    template <class T, class Decode>
    std::optional<T> fetch_optional(std::string_view sql, const std::vector<Value>& values,
                                    Decode decode,
                                    std::source_location where = std::source_location::current()) {
        std::optional<T> out;
        query_first(
            sql, values, [&](const Row& row) { out = decode(row); }, where);
        return out;
    }

    bool in_transaction() const;
    // A cheap round trip through the engine: the pool's test of an idle connection.
    bool alive() const;
    sqlite3* handle() const { return db_; }

  private:
    explicit Connection(sqlite3* db);
    // How `run` answers SQLite's failure of a step: throw it; give its extended code; or give
    // the code of a refusal of a row for its identity (`refused_identity`) and throw the rest.
    enum class Refusals { kThrow, kGive, kGiveIdentity };
    struct Run {
        int code;                    // SQLITE_OK when the statement ran to its end
        std::int64_t rows_affected;  // 0 unless it ran
    };
    // The one course of `execute`, `try_execute` and `execute_unless_refused`: prepares, binds,
    // steps to the end and logs the statement. A text that does not prepare, or values that do
    // not bind, are thrown whatever `refusals` says.
    Run run(std::string_view sql, const std::vector<Value>& values, Refusals refusals,
            std::source_location where);
    class Lease;
    Lease prepare(std::string_view sql, std::source_location where);
    // Prepared with every one of `values` bound (their count must match the placeholders).
    Lease prepare_bound(std::string_view sql, const std::vector<Value>& values,
                        std::source_location where);
    struct Cache;
    sqlite3* db_;
    std::unique_ptr<Cache> cache_;
    mutable sqlite3_stmt* probe_ = nullptr;  // the liveness test, prepared on first use
};

struct PoolOptions {
    std::size_t max_connections = 10;
    std::size_t min_connections = 0;  // none is opened ahead of need
    std::chrono::milliseconds acquire_timeout = std::chrono::seconds(30);
    std::chrono::milliseconds idle_timeout = std::chrono::seconds(600);
    std::chrono::milliseconds max_lifetime = std::chrono::seconds(1800);
    std::chrono::milliseconds slow_acquire = std::chrono::seconds(2);
};

class Pool;

// A connection on loan from the pool; given back when it goes out of scope. A transaction
// left open is rolled back before the connection serves again.
class PooledConnection {
  public:
    PooledConnection(std::shared_ptr<Pool> pool, std::unique_ptr<Connection> conn,
                     std::chrono::steady_clock::time_point created);
    PooledConnection(PooledConnection&&) noexcept;
    PooledConnection& operator=(PooledConnection&&) = delete;
    ~PooledConnection();
    Connection& operator*() const { return *conn_; }
    Connection* operator->() const { return conn_.get(); }

  private:
    std::shared_ptr<Pool> pool_;
    std::unique_ptr<Connection> conn_;
    std::chrono::steady_clock::time_point created_;
};

// The connection pool: at most `max_connections`, waiters served first come first served,
// failing with `PoolTimedOut` after `acquire_timeout`; idle and old connections closed; an idle
// connection is tested before it is handed out. Safe to share between threads.
class Pool : public std::enable_shared_from_this<Pool> {
  public:
    // Opens the first connection at once (the file must exist) and keeps it idle.
    static std::shared_ptr<Pool> open(const std::filesystem::path& database_file,
                                      PoolOptions options = {});
    ~Pool();
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    PooledConnection acquire(std::source_location where = std::source_location::current());

    // One statement on a connection of its own (it commits by itself).
    std::int64_t execute(std::string_view sql, const std::vector<Value>& values = {},
                         std::source_location where = std::source_location::current());
    void query(std::string_view sql, const std::vector<Value>& values,
               const std::function<void(const Row&)>& on_row,
               std::source_location where = std::source_location::current());
    bool query_first(std::string_view sql, const std::vector<Value>& values,
                     const std::function<void(const Row&)>& on_row,
                     std::source_location where = std::source_location::current());

    template <class T, class Decode>
    std::vector<T> fetch_all(std::string_view sql, const std::vector<Value>& values, Decode decode,
                             std::source_location where = std::source_location::current()) {
        return acquire(where)->template fetch_all<T>(sql, values, std::move(decode), where);
    }
    template <class T, class Decode>
    std::optional<T> fetch_optional(std::string_view sql, const std::vector<Value>& values,
                                    Decode decode,
                                    std::source_location where = std::source_location::current()) {
        return acquire(where)->template fetch_optional<T>(sql, values, std::move(decode), where);
    }

    std::size_t size() const;     // connections open now (lent and idle)
    std::size_t idle() const;     // of which idle
    std::size_t waiting() const;  // tasks waiting for a connection

  private:
    friend class PooledConnection;
    struct Impl;
    Pool(std::filesystem::path path, PoolOptions options);
    void give_back(std::unique_ptr<Connection> conn,
                   std::chrono::steady_clock::time_point created) noexcept;
    std::unique_ptr<Impl> impl_;
};

// BEGIN IMMEDIATE on construction; rolled back on destruction unless committed (so also when
// the task holding it fails). Immediate, because every transaction of this program writes: a
// deferred one that read first could not take the write lock once another connection had
// committed, and would fail at once instead of waiting out the busy timeout.
class Transaction {
  public:
    explicit Transaction(Connection& conn,
                         std::source_location where = std::source_location::current());
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit(std::source_location where = std::source_location::current());

  private:
    Connection& conn_;
    bool done_ = false;
};

// A named savepoint inside a transaction; rolled back to (and released) unless released.
class Savepoint {
  public:
    Savepoint(Connection& conn, std::string name,
              std::source_location where = std::source_location::current());
    ~Savepoint();
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;
    void release(std::source_location where = std::source_location::current());

  private:
    Connection& conn_;
    std::string name_;
    bool done_ = false;
};

}  // namespace db

// Prepares the database file and opens the pool on it: the file is opened once, created when
// missing, switched to WAL journal mode and closed (at every start, so an older file is put in
// WAL mode too); then the pool opens on the same path. Any failure is thrown.
std::shared_ptr<db::Pool> connect_database(const AppPaths& paths, db::PoolOptions options = {});

}  // namespace oru
