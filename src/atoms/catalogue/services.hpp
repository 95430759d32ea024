// The test catalogue's services: the SQL that reads and writes `tests` and `tests_parameters`,
// and `retrieve_test`, through which the visits family copies a catalogue test into a visit.
//
// Writes are atomic per test: a test row and its parameters are stored together or not at
// all. A write service answers whether it stored anything (the commands ignore it). A write
// is skipped (false) only when SQLite refuses a row for its identity (`db::refused_identity`:
// a taken name or id, an unknown test); every other failure is thrown and ends the calling
// command's task.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "atoms/catalogue/models.hpp"
#include "utils/helpers/db.hpp"
#include "utils/types.hpp"

namespace oru {

// --- reading ----------------------------------------------------------------------------

// What `retrieve_test` gives: the test, or `AppError` (empty message) when no test has the id.
using TestLookup = std::variant<Test, AppError>;

// The stored test `id` with its `name` and `price` as stored and its parameters in command
// form, in the order they were stored (the order the last create or update gave them).
//
// For an id that names no test: `AppError` with an empty message. Everything else is thrown,
// never returned: a database failure (`db::Error`, `db::PoolTimedOut`) or a stored `normal` or
// `choices` text that does not read (`Failure`) ends the task of whichever command called it.
// Runs two statements on one connection of `pool` (never on a connection the caller holds),
// with no transaction around them.
//
//   const TestLookup found = retrieve_test(pool, test_id);
//   if (const Test* test = std::get_if<Test>(&found)) { /* copy it */ } else { /* no test */ }
TestLookup retrieve_test(db::Pool& pool, const std::string& id);

// One page (20 rows, from 1; page 0 or below gives the first page's rows) of the tests whose
// name contains `search` (literally; ASCII letters in any case), in `sort_by` order, with the
// number of matching tests.
//
// Ranked by use, the tests' counts of visits are taken in four slices at once, on connections
// of its own (opened on the pool's file, never taken from the pool) and three threads of its
// own, all reading one state of the database; the page is read in that same state, so it is
// what one statement would have given at that moment. When that state cannot be held (writes
// keep committing while the slices begin) the page is counted by one statement on a connection
// of the pool instead. The number of matching tests is counted afterwards, by itself.
struct TestsPage {
    std::vector<TestList> rows;
    std::int32_t total;
};
TestsPage list_tests(db::Pool& pool, std::int32_t page, const std::string& search,
                     TestsSortOrder sort_by);

// Every test, in the order the tests were created.
std::vector<TestCore> list_all_tests(db::Pool& pool);

// The figures of `tests_statistics`, one after another and not in one transaction: the tests,
// the tests used, then the most requested tests, ranked by counts of visits taken as
// `list_tests` takes them and read in the state of the database those counts came from.
TestsStatistics compute_tests_statistics(db::Pool& pool);

// --- writing ----------------------------------------------------------------------------

// Stores the test and its parameters in one transaction. False, with nothing stored, when the
// test's name or id or a parameter's id is taken; any other failure is thrown.
bool insert_test(db::Pool& pool, const TestsCreateOrUpdate& test);

// Stores each test as `insert_test` does, in list order, in one transaction with a savepoint
// per test: a test that fails (a taken name, say) is skipped whole and the others are stored.
// A later element of a name stored by an earlier one is skipped. A failure of the batch as a
// whole (busy database, failed commit, a statement failing other than by a refused identity)
// is thrown: then nothing is stored.
bool insert_tests(db::Pool& pool, const std::vector<TestsCreateOrUpdate>& tests);

// Sets the test's name and price and replaces its parameters with the given ones, in one
// transaction. False, with nothing changed and the former parameters kept, when the name
// belongs to another test, a parameter's id is taken or no test has the id; any other failure
// is thrown, and nothing changes either.
bool update_test(db::Pool& pool, const TestsCreateOrUpdate& test);

// Replaces the parameters of test `test_id` with `parameters` (in list order), on `conn`
// inside the caller's transaction. False at the first parameter refused for its identity (the
// caller rolls back); any other failure is thrown.
bool replace_test_parameters(db::Connection& conn, const std::string& test_id,
                             const std::vector<CommandTestParameter>& parameters);

// Deletes the test. The schema's cascades delete its parameters and every visit's copy of it
// (the visit tests made from it, with their parameters and results). A failed statement is
// thrown; an id that names no test deletes nothing and is true.
bool delete_test(db::Pool& pool, const std::string& id);

}  // namespace oru
