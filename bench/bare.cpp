/*
 * Prepares, runs and reads SQL statements directly on one connection. Rows copies every cell of
 * every row a statement returns into a row-major vector that is reused from run to run.
 * BareConnection prepares each distinct SQL text once, caches it by that text, binds values by
 * position, steps it to the end and resets it. Statements names each statement by its index in a
 * recorded list and runs it through a BareConnection. Between begin_check and end_check it
 * compares every run's text with the list entry at the current position, and keeps only the first
 * mismatch.
 */
#include "bare.hpp"

#include <source_location>
#include <stdexcept>

namespace oru::bench {

// --- rows ------------------------------------------------------------------------------------

void Rows::read(sqlite3_stmt* stmt) {
    const auto columns = static_cast<std::size_t>(sqlite3_column_count(stmt));
    // The names are read again on the first row of every run (rows_ is 0), because a different
    // statement can return the same number of columns under other names.
    if (names_.size() != columns || rows_ == 0) {
        names_.resize(columns);
        for (std::size_t c = 0; c < columns; ++c) {
            names_[c] = sqlite3_column_name(stmt, static_cast<int>(c));
        }
    }
    // This is the index of the row's first cell. With 3 columns, row 2 takes cells 6 to 8.
    const std::size_t first = rows_ * columns;
    // The vector only grows. Cells beyond the current rows_ stay from earlier, longer runs and are
    // not read through size().
    if (cells_.size() < first + columns) cells_.resize(first + columns);
    for (std::size_t c = 0; c < columns; ++c) {
        Cell& cell = cells_[first + c];
        const int i = static_cast<int>(c);
        cell.type = sqlite3_column_type(stmt, i);
        switch (cell.type) {
            case SQLITE_INTEGER:
                cell.integer = sqlite3_column_int64(stmt, i);
                break;
            case SQLITE_FLOAT:
                cell.real = sqlite3_column_double(stmt, i);
                break;
            case SQLITE_TEXT:
                // The byte count is taken after sqlite3_column_text, so it is the length of the
                // text SQLite has just produced.
                cell.text.assign(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                                 static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)));
                break;
            case SQLITE_BLOB:
                // A blob is kept in the same string as text, but text() returns it only for
                // SQLITE_TEXT cells.
                cell.text.assign(static_cast<const char*>(sqlite3_column_blob(stmt, i)),
                                 static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)));
                break;
            default:
                break;
        }
    }
    ++rows_;
}

// This is a linear scan, and the first column with the name wins. An unknown name throws rather
// than returning an index.
std::size_t Rows::column(std::string_view name) const {
    for (std::size_t c = 0; c < names_.size(); ++c) {
        if (names_[c] == name) return c;
    }
    throw std::runtime_error("no column " + std::string(name));
}

std::string_view Rows::text(std::size_t row, std::string_view name) const {
    // at() throws for a cell past the vector. The returned view points into cells_ and stays valid
    // only until the next run on this connection.
    const Cell& cell = cells_.at(row * names_.size() + column(name));
    return cell.type == SQLITE_TEXT ? std::string_view(cell.text) : std::string_view();
}

std::int64_t Rows::integer(std::size_t row, std::string_view name) const {
    return cells_.at(row * names_.size() + column(name)).integer;
}

// --- connection ------------------------------------------------------------------------------

BareConnection::BareConnection(const std::string& database_file)
    : conn_(db::Connection::open(database_file, false)) {}

BareConnection::~BareConnection() {
    // Each cached statement is finalized here, in the destructor body, before conn_ is destroyed
    // and its connection goes with it.
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
}

sqlite3_stmt* BareConnection::prepared(const std::string& sql) {
    // The cache is keyed on the exact SQL text, so two texts that differ only in whitespace are
    // prepared twice.
    if (auto found = statements_.find(sql); found != statements_.end()) return found->second;
    sqlite3_stmt* stmt = nullptr;
    // The explicit length means SQLite does not scan for a terminator. PERSISTENT tells SQLite the
    // statement will be kept and reused.
    const int rc = sqlite3_prepare_v3(handle(), sql.data(), static_cast<int>(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        throw db::Error(rc, sqlite3_errmsg(handle()), std::source_location::current());
    }
    statements_.emplace(sql, stmt);
    return stmt;
}

int BareConnection::step_all(sqlite3_stmt* stmt, const std::vector<db::Value>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        // SQLite numbers parameters from 1, so values[0] binds to ?1.
        const int slot = static_cast<int>(i) + 1;
        const auto& v = values[i];
        if (const auto* s = std::get_if<std::string>(&v)) {
            // With SQLITE_STATIC, SQLite keeps the pointer without copying, so the string in
            // `values` must outlive the stepping. The bindings are cleared before this function
            // returns.
            sqlite3_bind_text(stmt, slot, s->data(), static_cast<int>(s->size()), SQLITE_STATIC);
        } else if (const auto* n = std::get_if<std::int64_t>(&v)) {
            sqlite3_bind_int64(stmt, slot, *n);
        } else if (const auto* d = std::get_if<double>(&v)) {
            sqlite3_bind_double(stmt, slot, *d);
        } else {
            sqlite3_bind_null(stmt, slot);
        }
    }
    // Resetting the count makes read() write from cell 0 and reload the column names.
    rows_.rows_ = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) rows_.read(stmt);
    // The reset makes the cached statement runnable again. The cleared bindings leave it holding
    // no pointers into the caller's values.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return rc;
}

// This throws unless stepping ended in SQLITE_DONE. The rows it returns are overwritten by the
// next run on this connection.
const Rows& BareConnection::run(const std::string& sql, const std::vector<db::Value>& values) {
    const int rc = step_all(prepared(sql), values);
    if (rc != SQLITE_DONE) {
        throw db::Error(rc, sqlite3_errmsg(handle()), std::source_location::current());
    }
    return rows_;
}

// The rows are still read. Only the check of the result code is left to the caller.
int BareConnection::try_run(const std::string& sql, const std::vector<db::Value>& values) {
    return step_all(prepared(sql), values);
}

// --- a command's statements -------------------------------------------------------------------

void Statements::note(std::size_t which) {
    // Only the first mismatch is kept. After it, position_ stops advancing, so end_check reports
    // that mismatch and not a count.
    if (!checking_ || !mismatch_.empty()) return;
    if (position_ >= texts_.size()) {
        mismatch_ = "ran more statements than the command (" + std::to_string(texts_.size()) + ")";
    } else if (texts_[position_] != texts_.at(which)) {
        mismatch_ = "statement " + std::to_string(position_ + 1) + " differs from the command's";
    }
    ++position_;
}

const Rows& Statements::run(std::size_t which, const std::vector<db::Value>& values) {
    // The run is noted before the SQL runs, so a run that throws still counts toward the check.
    note(which);
    return conn_.run(texts_.at(which), values);
}

int Statements::try_run(std::size_t which, const std::vector<db::Value>& values) {
    note(which);
    return conn_.try_run(texts_.at(which), values);
}

std::string Statements::end_check() {
    checking_ = false;
    // A run that stopped short shows up here. For example, 2 runs against a list of 3 gives "ran 2
    // statements, the command 3".
    if (mismatch_.empty() && position_ != texts_.size()) {
        mismatch_ = "ran " + std::to_string(position_) + " statements, the command " +
                    std::to_string(texts_.size());
    }
    return mismatch_;
}

}  // namespace oru::bench
