// The database layer: RAII over the SQLite C API, the connection pool, transactions and the
// typed row reader every service uses. Outside text reaches SQL only as bound parameters.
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

namespace oru::db {

// A failed SQLite call: the failure of the command whose statement it was.
class Error : public Failure {
public:
    Error(int code, std::string message, std::source_location where);
    int code() const { return code_; }

private:
    int code_;
};

// A bound parameter. `nullptr` binds NULL.
using Value = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

Value to_value(std::nullptr_t);
Value to_value(std::int32_t v);
Value to_value(std::int64_t v);
Value to_value(double v);
Value to_value(bool v);
Value to_value(std::string_view v);
Value to_value(const std::string& v);
Value to_value(const char* v);
template <class T>
Value to_value(const std::optional<T>& v) {
    return v ? to_value(*v) : Value(nullptr);
}

template <class... Args>
std::vector<Value> params(const Args&... args) {
    return {to_value(args)...};
}

// The current row of a statement being stepped. Columns are read by name; every getter checks
// the stored type and fails (naming the column and the type found) when it does not match.
class Row {
public:
    explicit Row(sqlite3_stmt* stmt) : stmt_(stmt) {}

    bool is_null(std::string_view column) const;
    std::string text(std::string_view column) const;             // TEXT
    std::int64_t integer(std::string_view column) const;         // INTEGER
    std::int32_t int32(std::string_view column) const;           // INTEGER within i32
    double real(std::string_view column) const;                  // REAL (or INTEGER)
    bool boolean(std::string_view column) const;                 // INTEGER 0/1
    std::optional<std::string> optional_text(std::string_view column) const;
    std::optional<std::int64_t> optional_integer(std::string_view column) const;
    std::optional<double> optional_real(std::string_view column) const;
    // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL.
    int type(std::string_view column) const;

private:
    int index(std::string_view column) const;
    sqlite3_stmt* stmt_;
};

// One open database connection. Statements are prepared once per text and kept in a cache of
// 100 statements keyed by text.
class Connection {
public:
    // Opens `path` with the program's connection settings (foreign keys on, busy timeout 5 s,
    // double-quoted string literals enabled, no URI parsing of the path).
    static std::unique_ptr<Connection> open(const std::filesystem::path& path, bool create);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs one statement; returns the number of rows it changed.
    std::int64_t execute(std::string_view sql, const std::vector<Value>& values = {},
                         std::source_location where = std::source_location::current());
    // Runs one statement and calls `on_row` for each row it gives.
    void query(std::string_view sql, const std::vector<Value>& values,
               const std::function<void(const Row&)>& on_row,
               std::source_location where = std::source_location::current());
    // Runs a text of several statements, each with as many of `values` as it has placeholders,
    // in order (one query made of several statements).
    void execute_many(std::string_view sql, const std::vector<Value>& values = {},
                      std::source_location where = std::source_location::current());
    // Runs a script without parameters (schema, pragmas), statement by statement.
    void execute_script(std::string_view sql,
                        std::source_location where = std::source_location::current());

    bool in_transaction() const;
    sqlite3* handle() const { return db_; }

private:
    explicit Connection(sqlite3* db);
    sqlite3_stmt* prepare(std::string_view sql, std::source_location where);
    struct Cache;
    sqlite3* db_;
    std::unique_ptr<Cache> cache_;
};

struct PoolOptions {
    std::size_t max_connections = 10;
    std::size_t min_connections = 0;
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
// failing after `acquire_timeout`; idle and old connections closed; a connection is tested
// before it is handed out.
class Pool : public std::enable_shared_from_this<Pool> {
public:
    static std::shared_ptr<Pool> open(const std::filesystem::path& database_file,
                                      PoolOptions options = {});
    ~Pool();

    PooledConnection acquire(std::source_location where = std::source_location::current());

    // One statement on a connection of its own (it commits by itself).
    std::int64_t execute(std::string_view sql, const std::vector<Value>& values = {},
                         std::source_location where = std::source_location::current());
    void query(std::string_view sql, const std::vector<Value>& values,
               const std::function<void(const Row&)>& on_row,
               std::source_location where = std::source_location::current());

    template <class T, class Decode>
    std::vector<T> fetch_all(std::string_view sql, const std::vector<Value>& values,
                             Decode decode,
                             std::source_location where = std::source_location::current()) {
        std::vector<T> out;
        query(sql, values, [&](const Row& row) { out.push_back(decode(row)); }, where);
        return out;
    }
    template <class T, class Decode>
    std::optional<T> fetch_optional(std::string_view sql, const std::vector<Value>& values,
                                    Decode decode,
                                    std::source_location where = std::source_location::current()) {
        std::optional<T> out;
        query(sql, values, [&](const Row& row) { if (!out) out = decode(row); }, where);
        return out;
    }

    std::size_t size() const;  // connections open now (lent and idle)

private:
    friend class PooledConnection;
    struct Impl;
    explicit Pool(std::filesystem::path path, PoolOptions options);
    void give_back(std::unique_ptr<Connection> conn, std::chrono::steady_clock::time_point created);
    std::unique_ptr<Impl> impl_;
};

// BEGIN on construction; rolled back on destruction unless committed.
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

}  // namespace oru::db
