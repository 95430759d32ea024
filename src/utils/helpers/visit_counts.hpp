// The stored count of each test's distinct visits, which the catalogue's list and statistics
// read instead of counting every visit test: a table of one row per test that some visit holds
// ("tests_visits_counts"), kept current by triggers on "visits_tests". Like the supporting
// indexes it is made at start, outside the migrations' bookkeeping, so a database file stays
// usable both ways: the triggers live in the file, so a build that knows nothing of them still
// keeps the counts right when it writes visit tests, and a file that lacks them (older, or one
// whose "visits_tests" was rebuilt, which drops its triggers) gets them again, filled from
// scratch, at the next start here.
#pragma once

namespace oru::db {

class Connection;
class Pool;

// Nothing but a look at the schema when the table and its triggers are all there. Otherwise,
// in one write transaction, drops whatever is left of them, makes them again and fills the
// table by counting every visit test (about a second on a decade of visits). The first
// failure is thrown, with nothing changed.
void keep_visit_counts(Connection& conn);

// The start-up's call, on one connection of `pool`: false when it failed (a schema that the
// migrations could not bring up to date, a read-only file), after a warning in the log.
bool keep_visit_counts(Pool& pool) noexcept;

}  // namespace oru::db
