// The bare-SQL side of a benchmark: the statements a command runs, prepared once and stepped
// on one open connection, every column of every row read, with no pool, no worker hand-off and
// no JSON.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "utils/helpers/db.hpp"

namespace oru::bench {

// The rows of the last statement run, read column by column as the statement gave them.
class Rows {
  public:
    std::size_t size() const { return rows_; }
    // The text of `column` in row `row` (empty when the column is not text).
    std::string_view text(std::size_t row, std::string_view column) const;
    std::int64_t integer(std::size_t row, std::string_view column) const;

  private:
    friend class BareConnection;
    struct Cell {
        int type = SQLITE_NULL;
        std::int64_t integer = 0;
        double real = 0;
        std::string text;
    };
    void read(sqlite3_stmt* stmt);
    std::size_t column(std::string_view name) const;

    std::vector<std::string> names_;
    std::vector<Cell> cells_;  // row-major, reused from run to run
    std::size_t rows_ = 0;
};

// One connection opened with the program's own settings (foreign keys, busy timeout, string
// literals), its statements prepared once each and kept.
class BareConnection {
  public:
    explicit BareConnection(const std::string& database_file);
    ~BareConnection();
    BareConnection(const BareConnection&) = delete;
    BareConnection& operator=(const BareConnection&) = delete;

    // Runs `sql` with `values` bound, reading every row; a failure is thrown as db::Error.
    const Rows& run(const std::string& sql, const std::vector<db::Value>& values);
    // The same, giving SQLite's result code instead of throwing (for statements a command
    // expects to fail, such as an insert under a taken name).
    int try_run(const std::string& sql, const std::vector<db::Value>& values);

    sqlite3* handle() const { return conn_->handle(); }

  private:
    sqlite3_stmt* prepared(const std::string& sql);
    int step_all(sqlite3_stmt* stmt, const std::vector<db::Value>& values);

    std::unique_ptr<db::Connection> conn_;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
    Rows rows_;
};

// A command's statements in the order it ran them (recorded from the command itself). A
// benchmark's bare side names each statement by its place in that list; in checking mode it
// also proves that it ran exactly that list.
class Statements {
  public:
    Statements(BareConnection& conn, std::vector<std::string> texts)
        : conn_(conn), texts_(std::move(texts)) {}

    const Rows& run(std::size_t which, const std::vector<db::Value>& values = {});
    int try_run(std::size_t which, const std::vector<db::Value>& values = {});

    const std::vector<std::string>& texts() const { return texts_; }
    std::size_t size() const { return texts_.size(); }

    // Checking: the next runs are compared, one by one, with the recorded list.
    void begin_check() { checking_ = true, position_ = 0, mismatch_.clear(); }
    // Empty when the runs since `begin_check` were exactly the recorded list; else why not.
    std::string end_check();

  private:
    void note(std::size_t which);

    BareConnection& conn_;
    std::vector<std::string> texts_;
    bool checking_ = false;
    std::size_t position_ = 0;
    std::string mismatch_;
};

}  // namespace oru::bench
