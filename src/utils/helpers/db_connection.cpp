// The database layer's connections and statements: bound values, rows, one connection with its
// statement cache, and the statement log.
#include <sqlite3.h>

#include <cstring>
#include <limits>
#include <list>
#include <unordered_map>
#include <utility>

#include "utils/helpers/db.hpp"
#include "utils/log.hpp"

namespace oru::db {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBusyTimeoutMs = 5000;
constexpr auto kSlowStatement = std::chrono::seconds(1);

const std::shared_ptr<spdlog::logger>& db_logger() {
    static const auto logger = log::logger(kLogTarget);
    return logger;
}

std::string describe(sqlite3* db, int code) {
    const char* message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    return "error returned from database: (code: " + std::to_string(code) + ") " +
           (message != nullptr ? message : sqlite3_errstr(code));
}

// The code a failure of `rc` is reported by: the connection's extended code when it is the
// same failure, else `rc` itself.
int reported_code(sqlite3* db, int rc) {
    const int code = db != nullptr ? sqlite3_extended_errcode(db) : rc;
    return (code & 0xff) == (rc & 0xff) ? code : rc;
}

[[noreturn]] void throw_error(sqlite3* db, int rc, std::source_location where) {
    const int code = reported_code(db, rc);
    throw Error(code, describe(db, code), where);
}

std::string_view trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// Logs a statement once, when it ends (also when it fails), by its text alone.
class StatementLog {
  public:
    explicit StatementLog(std::string_view sql) : sql_(sql), start_(Clock::now()) {}
    ~StatementLog() {
        const auto elapsed = Clock::now() - start_;
        const auto level = elapsed >= kSlowStatement ? spdlog::level::warn : spdlog::level::debug;
        const auto& logger = db_logger();
        if (!logger->should_log(level)) return;
        const double ms = std::chrono::duration<double, std::milli>(elapsed).count();
        logger->log(level, "{}; rows affected: {}, rows returned: {}, elapsed: {:.3f}ms",
                    trim(sql_), rows_affected, rows_returned, ms);
    }
    StatementLog(const StatementLog&) = delete;
    StatementLog& operator=(const StatementLog&) = delete;

    std::int64_t rows_affected = 0;
    std::uint64_t rows_returned = 0;

  private:
    std::string_view sql_;
    Clock::time_point start_;
};

// Steps a bound statement to its end, counting on `log` the rows it gave and the rows it
// changed; SQLITE_DONE when it ran, else the result code of the step that failed (the
// statement keeps its failure until it is reset).
int step_to_end(sqlite3* db, sqlite3_stmt* stmt, StatementLog& log) {
    const auto before = sqlite3_total_changes64(db);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) ++log.rows_returned;
    if (rc != SQLITE_DONE) return rc;
    // sqlite3_changes64 keeps the count of the last INSERT, UPDATE or DELETE; a statement that
    // changed nothing must not report that older count.
    if (sqlite3_total_changes64(db) != before) log.rows_affected = sqlite3_changes64(db);
    return rc;
}

void bind_range(sqlite3* db, sqlite3_stmt* stmt, const std::vector<Value>& values,
                std::size_t first, int count, std::source_location where) {
    for (int i = 0; i < count; ++i) {
        const Value& v = values[first + static_cast<std::size_t>(i)];
        const int slot = i + 1;
        int rc = SQLITE_OK;
        if (std::holds_alternative<std::nullptr_t>(v)) {
            rc = sqlite3_bind_null(stmt, slot);
        } else if (const auto* n = std::get_if<std::int64_t>(&v)) {
            rc = sqlite3_bind_int64(stmt, slot, *n);
        } else if (const auto* d = std::get_if<double>(&v)) {
            rc = sqlite3_bind_double(stmt, slot, *d);
        } else if (const auto* s = std::get_if<std::string>(&v)) {
            // The values outlive the statement's run: the binding is cleared before they go.
            rc = sqlite3_bind_text64(stmt, slot, s->data(), s->size(), SQLITE_STATIC, SQLITE_UTF8);
        } else if (const auto* b = std::get_if<Blob>(&v)) {
            rc = b->empty() ? sqlite3_bind_zeroblob(stmt, slot, 0)
                            : sqlite3_bind_blob64(stmt, slot, b->data(), b->size(), SQLITE_STATIC);
        }
        if (rc != SQLITE_OK) throw_error(db, rc, where);
    }
}

void check_count(int wanted, std::size_t given, std::source_location where) {
    if (static_cast<std::size_t>(wanted) != given) {
        throw Error(SQLITE_RANGE,
                    "the statement has " + std::to_string(wanted) + " parameters but " +
                        std::to_string(given) + " values were given",
                    where);
    }
}

const char* type_name(int type) {
    switch (type) {
        case SQLITE_INTEGER:
            return "INTEGER";
        case SQLITE_FLOAT:
            return "REAL";
        case SQLITE_TEXT:
            return "TEXT";
        case SQLITE_BLOB:
            return "BLOB";
        default:
            return "NULL";
    }
}

}  // namespace

Error::Error(int code, std::string message, std::source_location where)
    : Failure(std::move(message), where), code_(code) {}

bool refused_identity(int code) {
    return code == SQLITE_CONSTRAINT_PRIMARYKEY || code == SQLITE_CONSTRAINT_UNIQUE ||
           code == SQLITE_CONSTRAINT_FOREIGNKEY;
}

PoolTimedOut::PoolTimedOut(std::source_location where)
    : Failure("pool timed out while waiting for an open connection", where) {}

// --- values --------------------------------------------------------------------------------

Value to_value(std::nullptr_t) {
    return nullptr;
}
Value to_value(std::int32_t v) {
    return static_cast<std::int64_t>(v);
}
Value to_value(std::int64_t v) {
    return v;
}
Value to_value(double v) {
    return v;
}
Value to_value(bool v) {
    return static_cast<std::int64_t>(v ? 1 : 0);
}
Value to_value(std::string_view v) {
    return std::string(v);
}
Value to_value(const std::string& v) {
    return v;
}
Value to_value(const char* v) {
    return v != nullptr ? Value(std::string(v)) : Value(nullptr);
}
Value to_value(const Blob& v) {
    return v;
}

// --- rows ----------------------------------------------------------------------------------

int Row::index(std::string_view column) const {
    if (!named_) {
        const int n = sqlite3_column_count(stmt_);
        names_.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            const char* name = sqlite3_column_name(stmt_, i);
            Column c;
            c.shadowed = name == nullptr;  // out of memory: never matched, as before
            if (name != nullptr) c.name = name;
            for (const auto& earlier : names_) {
                if (!earlier.shadowed && earlier.name == c.name) c.shadowed = true;
            }
            names_.push_back(c);
        }
        named_ = true;
    }
    // From the column found last (read again for its null test and then its value) onwards.
    const std::size_t n = names_.size();
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = last_ + k < n ? last_ + k : last_ + k - n;
        if (!names_[i].shadowed && names_[i].name == column) {
            last_ = i;
            return static_cast<int>(i);
        }
    }
    fail("no column found for name: " + std::string(column));
}

int Row::type(std::string_view column) const {
    return sqlite3_column_type(stmt_, index(column));
}

bool Row::is_null(std::string_view column) const {
    return type(column) == SQLITE_NULL;
}

namespace {
[[noreturn]] void mismatch(std::string_view column, const char* expected, int found) {
    fail("error occurred while decoding column \"" + std::string(column) +
         "\": mismatched types; expected " + expected + ", found " + type_name(found));
}
}  // namespace

std::string Row::text(std::string_view column) const {
    const int i = index(column);
    const int t = sqlite3_column_type(stmt_, i);
    if (t != SQLITE_TEXT) mismatch(column, "TEXT", t);
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
    return std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i)));
}

std::int64_t Row::integer(std::string_view column) const {
    const int i = index(column);
    const int t = sqlite3_column_type(stmt_, i);
    if (t != SQLITE_INTEGER) mismatch(column, "INTEGER", t);
    return sqlite3_column_int64(stmt_, i);
}

std::int32_t Row::int32(std::string_view column) const {
    const std::int64_t v = integer(column);
    if (v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max()) {
        fail("error occurred while decoding column \"" + std::string(column) + "\": value " +
             std::to_string(v) + " out of range for a 32-bit integer");
    }
    return static_cast<std::int32_t>(v);
}

double Row::real(std::string_view column) const {
    const int i = index(column);
    const int t = sqlite3_column_type(stmt_, i);
    if (t != SQLITE_FLOAT && t != SQLITE_INTEGER) mismatch(column, "REAL", t);
    return sqlite3_column_double(stmt_, i);
}

bool Row::boolean(std::string_view column) const {
    return integer(column) != 0;
}

Blob Row::blob(std::string_view column) const {
    const int i = index(column);
    const int t = sqlite3_column_type(stmt_, i);
    if (t != SQLITE_BLOB) mismatch(column, "BLOB", t);
    const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, i));
    const auto n = static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i));
    return p != nullptr ? Blob(p, p + n) : Blob{};
}

std::optional<std::string> Row::optional_text(std::string_view column) const {
    // One lookup and one type test for both questions: this reader runs for most columns.
    const int i = index(column);
    const int t = sqlite3_column_type(stmt_, i);
    if (t == SQLITE_NULL) return std::nullopt;
    if (t != SQLITE_TEXT) mismatch(column, "TEXT", t);
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
    return std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i)));
}

std::optional<std::int64_t> Row::optional_integer(std::string_view column) const {
    if (is_null(column)) return std::nullopt;
    return integer(column);
}

std::optional<double> Row::optional_real(std::string_view column) const {
    if (is_null(column)) return std::nullopt;
    return real(column);
}

// --- connection ----------------------------------------------------------------------------

struct CachedStatement {
    std::string sql;
    sqlite3_stmt* stmt = nullptr;
    bool in_use = false;
};

struct Connection::Cache {
    std::list<CachedStatement> entries;  // most recently used first
    // Keys view the text held by the list node, which never moves.
    std::unordered_map<std::string_view, std::list<CachedStatement>::iterator> index;

    ~Cache() {
        for (auto& e : entries) sqlite3_finalize(e.stmt);
    }

    // Finalizes least recently used statements beyond the limit; one being stepped (a nested
    // query on the same connection) stays until it is done.
    void trim() {
        auto it = entries.end();
        while (entries.size() > kCachedStatements && it != entries.begin()) {
            --it;
            if (it->in_use) continue;
            index.erase(it->sql);
            sqlite3_finalize(it->stmt);
            it = entries.erase(it);
        }
    }
};

// A prepared statement for the length of one run: reset and unbound when the run ends, and
// finalized then when it does not belong to the cache.
class Connection::Lease {
  public:
    Lease(sqlite3_stmt* stmt, CachedStatement* cached) : stmt_(stmt), cached_(cached) {}
    Lease(Lease&& other) noexcept
        : stmt_(std::exchange(other.stmt_, nullptr)), cached_(other.cached_) {}
    Lease& operator=(Lease&&) = delete;
    ~Lease() {
        if (stmt_ == nullptr) return;
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        if (cached_ != nullptr) {
            cached_->in_use = false;
        } else {
            sqlite3_finalize(stmt_);
        }
    }
    sqlite3_stmt* get() const { return stmt_; }

  private:
    sqlite3_stmt* stmt_;
    CachedStatement* cached_;
};

Connection::Connection(sqlite3* db) : db_(db), cache_(std::make_unique<Cache>()) {}

Connection::~Connection() {
    cache_.reset();  // every statement is finalized before the handle closes
    sqlite3_finalize(probe_);
    sqlite3_close(db_);
}

namespace {

// SQLite keeps allocation statistics behind one process-wide lock by default, which makes
// statements on several connections at once queue behind each other wherever they allocate
// per row (a DISTINCT, a sort). The program reads none of those statistics. This has to happen
// before SQLite's first use; if something else started SQLite first, it stays as it was.
void configure_sqlite_once() {
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)configured;
}

}  // namespace

std::unique_ptr<Connection> Connection::open(const std::filesystem::path& path, bool create) {
    const auto where = std::source_location::current();
    configure_sqlite_once();
    std::string name = path.string();
    // This SQLite is built to read "file:" names as URIs whatever the open flags say; a path
    // that merely begins so is made to start with "./" and stays a plain file name.
    if (name.starts_with("file:")) name = "./" + name;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) |
                      SQLITE_OPEN_NOMUTEX;  // one task at a time uses a connection
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(name.c_str(), &raw, flags, nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = describe(raw, rc);
        const int code = raw != nullptr ? sqlite3_extended_errcode(raw) : rc;
        sqlite3_close(raw);
        throw Error(code, message, where);
    }
    std::unique_ptr<Connection> conn(new Connection(raw));
    int enabled = 0;
    // The stored schema and some statements use double-quoted texts as string literals.
    if (sqlite3_db_config(raw, SQLITE_DBCONFIG_DQS_DDL, 1, &enabled) != SQLITE_OK ||
        sqlite3_db_config(raw, SQLITE_DBCONFIG_DQS_DML, 1, &enabled) != SQLITE_OK) {
        throw_error(raw, SQLITE_ERROR, where);
    }
    if (const int b = sqlite3_busy_timeout(raw, kBusyTimeoutMs); b != SQLITE_OK) {
        throw_error(raw, b, where);
    }
    if (const int f = sqlite3_exec(raw, "PRAGMA foreign_keys = ON;", nullptr, nullptr, nullptr);
        f != SQLITE_OK) {
        throw_error(raw, f, where);
    }
    return conn;
}

bool Connection::in_transaction() const {
    return sqlite3_get_autocommit(db_) == 0;
}

bool Connection::alive() const {
    // Prepared once and kept: the test runs at every hand-out, and compiling it each time
    // cost more than the round trip it makes.
    if (probe_ == nullptr && sqlite3_prepare_v3(db_, "SELECT 1", -1, SQLITE_PREPARE_PERSISTENT,
                                                &probe_, nullptr) != SQLITE_OK) {
        return false;
    }
    const int rc = sqlite3_step(probe_);
    return sqlite3_reset(probe_) == SQLITE_OK && rc == SQLITE_ROW;
}

Connection::Lease Connection::prepare(std::string_view sql, std::source_location where) {
    if (auto found = cache_->index.find(sql); found != cache_->index.end()) {
        auto it = found->second;
        if (!it->in_use) {
            cache_->entries.splice(cache_->entries.begin(), cache_->entries, it);
            it->in_use = true;
            return Lease(it->stmt, &*it);
        }
        // The same text is being stepped further up this call: run a private copy.
        sqlite3_stmt* copy = nullptr;
        const int rc =
            sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &copy, nullptr);
        if (rc != SQLITE_OK) throw_error(db_, rc, where);
        return Lease(copy, nullptr);
    }

    if (sql.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        throw Error(SQLITE_TOOBIG, "statement text too long", where);
    }
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                                SQLITE_PREPARE_PERSISTENT, &stmt, &tail);
    if (rc != SQLITE_OK) throw_error(db_, rc, where);
    if (stmt == nullptr) throw Error(SQLITE_MISUSE, "the statement text holds no statement", where);
    // Whatever follows may only be empty statements (";"), never a statement that would be
    // silently skipped.
    const char* end = sql.data() + sql.size();
    while (tail != nullptr && tail < end) {
        sqlite3_stmt* extra = nullptr;
        const char* next = nullptr;
        rc = sqlite3_prepare_v2(db_, tail, static_cast<int>(end - tail), &extra, &next);
        if (extra != nullptr || rc != SQLITE_OK) {
            sqlite3_finalize(extra);
            sqlite3_finalize(stmt);
            if (rc != SQLITE_OK) throw_error(db_, rc, where);
            throw Error(SQLITE_MISUSE,
                        "the statement text holds several statements; run it with execute_many",
                        where);
        }
        if (next == tail) break;
        tail = next;
    }

    cache_->entries.push_front(CachedStatement{std::string(sql), stmt, true});
    auto it = cache_->entries.begin();
    cache_->index.emplace(it->sql, it);
    cache_->trim();
    return Lease(stmt, &*it);
}

Connection::Lease Connection::prepare_bound(std::string_view sql, const std::vector<Value>& values,
                                            std::source_location where) {
    Lease stmt = prepare(sql, where);
    const int wanted = sqlite3_bind_parameter_count(stmt.get());
    check_count(wanted, values.size(), where);
    bind_range(db_, stmt.get(), values, 0, wanted, where);
    return stmt;
}

std::int64_t Connection::execute(std::string_view sql, const std::vector<Value>& values,
                                 std::source_location where) {
    return run(sql, values, Refusals::kThrow, where).rows_affected;
}

int Connection::try_execute(std::string_view sql, const std::vector<Value>& values,
                            std::source_location where) {
    return run(sql, values, Refusals::kGive, where).code;
}

bool Connection::execute_unless_refused(std::string_view sql, const std::vector<Value>& values,
                                        std::source_location where) {
    return run(sql, values, Refusals::kGiveIdentity, where).code == SQLITE_OK;
}

Connection::Run Connection::run(std::string_view sql, const std::vector<Value>& values,
                                Refusals refusals, std::source_location where) {
    StatementLog log(sql);
    Lease stmt = prepare_bound(sql, values, where);
    const int rc = step_to_end(db_, stmt.get(), log);
    if (rc == SQLITE_DONE) return {SQLITE_OK, log.rows_affected};
    // Read while the statement still holds its failure, as `throw_error` reports it: the
    // extended code when it is the same failure.
    const int code = reported_code(db_, rc);
    if (refusals == Refusals::kGive ||
        (refusals == Refusals::kGiveIdentity && refused_identity(code))) {
        return {code, 0};
    }
    throw_error(db_, rc, where);
}

void Connection::query(std::string_view sql, const std::vector<Value>& values,
                       const std::function<void(const Row&)>& on_row, std::source_location where) {
    StatementLog log(sql);
    Lease stmt = prepare_bound(sql, values, where);
    const Row row(stmt.get());
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        ++log.rows_returned;
        on_row(row);
    }
    if (rc != SQLITE_DONE) throw_error(db_, rc, where);
}

bool Connection::query_first(std::string_view sql, const std::vector<Value>& values,
                             const std::function<void(const Row&)>& on_row,
                             std::source_location where) {
    StatementLog log(sql);
    Lease stmt = prepare_bound(sql, values, where);
    const int rc = sqlite3_step(stmt.get());
    if (rc == SQLITE_ROW) {
        log.rows_returned = 1;
        on_row(Row(stmt.get()));
        return true;
    }
    if (rc != SQLITE_DONE) throw_error(db_, rc, where);
    return false;
}

void Connection::execute_many(std::string_view sql, const std::vector<Value>& values,
                              std::source_location where) {
    if (sql.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        throw Error(SQLITE_TOOBIG, "statement text too long", where);
    }
    const char* p = sql.data();
    const char* const end = sql.data() + sql.size();
    std::size_t used = 0;
    while (p < end) {
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        const int prc = sqlite3_prepare_v2(db_, p, static_cast<int>(end - p), &raw, &tail);
        if (prc != SQLITE_OK) throw_error(db_, prc, where);
        const std::string_view text(p, static_cast<std::size_t>(tail - p));
        if (tail == p) break;
        p = tail;
        if (raw == nullptr) continue;  // blanks, comments or an empty statement
        const Lease stmt(raw, nullptr);
        StatementLog log(text);
        const int wanted = sqlite3_bind_parameter_count(raw);
        if (used + static_cast<std::size_t>(wanted) > values.size()) {
            throw Error(SQLITE_RANGE,
                        "the statements have more parameters than the " +
                            std::to_string(values.size()) + " values given",
                        where);
        }
        bind_range(db_, raw, values, used, wanted, where);
        used += static_cast<std::size_t>(wanted);
        if (const int rc = step_to_end(db_, raw, log); rc != SQLITE_DONE) {
            throw_error(db_, rc, where);
        }
    }
    if (used != values.size()) {
        throw Error(SQLITE_RANGE,
                    "the statements have " + std::to_string(used) + " parameters but " +
                        std::to_string(values.size()) + " values were given",
                    where);
    }
}

void Connection::execute_script(std::string_view sql, std::source_location where) {
    execute_many(sql, {}, where);
}

}  // namespace oru::db
