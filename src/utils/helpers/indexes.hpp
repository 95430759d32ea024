// The supporting indexes: the foreign-key columns of the catalogue and visit tables and the
// columns the lists, statistics and finance filter and sort on. They are made at every start,
// right after the schema migrations, with CREATE INDEX IF NOT EXISTS and outside the
// migrations' bookkeeping, so a database file stays usable both ways: a build that knows
// nothing of them opens it unchanged, and a file written by such a build gains them at the
// next start here. They change no result, only the time it takes.
#pragma once

#include <span>
#include <string_view>

namespace oru::db {

class Connection;
class Pool;

// The statements, in the order they run.
std::span<const std::string_view> supporting_index_statements();

// Runs the statements on `conn`; the first failure is thrown. On a large file that lacks them,
// the first start takes a while (each index is built by one sorted pass over its table).
void create_supporting_indexes(Connection& conn);

// The start-up's call, on one connection of `pool`: false when any statement failed (a schema
// that the migrations could not bring up to date, a read-only file), after a warning in the
// log. The program works without the indexes, only more slowly, so nothing else is done.
bool create_supporting_indexes(Pool& pool) noexcept;

// Runs `make` on one connection of `pool` at start: false when it failed, after a warning in the
// log that names `what` and the reason.
bool make_at_start(Pool& pool, std::string_view what, void (*make)(Connection&)) noexcept;

}  // namespace oru::db
