#include "atoms/catalogue/services.hpp"

#include <sqlite3.h>

#include <string>
#include <vector>

#include "atoms/catalogue/utils.hpp"

namespace oru {

namespace {

// --- statements ---------------------------------------------------------------------------
// Kept byte for byte as the catalogue has always run them (line breaks, indentation, tabs),
// except where a comment tells how a statement was reshaped for speed: those give the same
// rows, values and order as before.

constexpr std::string_view kInsertTest =
    "\n"
    "        INSERT INTO \"tests\"\n"
    "            (\"id\", \"name\", \"price\")\n"
    "\t\tVALUES\n"
    "            (?, ?, ?);\n"
    "        ";

constexpr std::string_view kClearParameters =
    "DELETE FROM \"tests_parameters\" WHERE \"test_id\" = ?;";

constexpr std::string_view kInsertParameter =
    "\n"
    "            INSERT INTO \"tests_parameters\" \n"
    "                (\"id\", \"test_id\", \"field_type\", \"name\", \"unit\", \"normal\", "
    "\"choices\")\n"
    "            VALUES \n"
    "                (?, ?, ?, ?, ?, ?, ?)\n"
    "            ";

constexpr std::string_view kUpdateTest =
    "\n"
    "        UPDATE\n"
    "            \"tests\"\n"
    "        SET\n"
    "            name = ?,\n"
    "            price = ?\n"
    "        WHERE\n"
    "            id = ?;\n"
    "        ";

constexpr std::string_view kDeleteTest = "DELETE FROM \"tests\" WHERE \"id\" = ?;";

constexpr std::string_view kRetrieveTest =
    "\n"
    "        SELECT \n"
    "            *\n"
    "        FROM\n"
    "            \"tests\"\n"
    "        WHERE\n"
    "            \"id\" = ?;\n"
    "        ";

// In the order they were stored, whichever index finds them.
constexpr std::string_view kRetrieveParameters =
    "\n"
    "                SELECT\n"
    "                    *\n"
    "                FROM\n"
    "                    \"tests_parameters\"\n"
    "                WHERE\n"
    "                    \"test_id\" = ?\n"
    "                ORDER BY\n"
    "                    rowid;\n"
    "                ";

// --- skipped writes --------------------------------------------------------------------------
//
// A write is skipped on purpose (false, nothing kept) only when SQLite refuses a row for its
// identity: a taken name or id, or an unknown test (`db::refused_identity`). Every other
// failure (a full or read-only database, a lock held past the busy wait, no free connection,
// an I/O error, any other constraint) is thrown and ends the command's task, so that no failed
// write is answered as done.

// Runs `write` in one transaction on a connection of its own and commits only when it gives
// true; the transaction is rolled back otherwise, also when anything is thrown.
template <class Write>
bool write_atomically(db::Pool& pool, Write&& write) {
    auto conn = pool.acquire();
    db::Transaction transaction(*conn);
    if (!write(*conn)) return false;
    transaction.commit();
    return true;
}

// The test row, then its parameters; on `conn` inside the caller's transaction.
// A refused row is told by the result, not by an exception: storing the catalogue again
// refuses every test (its id and name are taken), and a throw cost more than the insert.
bool write_new_test(db::Connection& conn, const TestsCreateOrUpdate& test) {
    if (!conn.execute_unless_refused(kInsertTest, db::params(test.id, test.name, test.price))) {
        return false;
    }
    return replace_test_parameters(conn, test.id, test.parameters);
}

}  // namespace

// --- reading ----------------------------------------------------------------------------

TestLookup retrieve_test(db::Pool& pool, const std::string& id) {
    // One connection for both statements: each hand-out costs a liveness test and two trips
    // through the pool's lock, more than either statement here.
    auto conn = pool.acquire();
    const auto core =
        conn->fetch_optional<TestCore>(kRetrieveTest, db::params(id), test_core_from_row);
    if (!core) return AppError{""};
    const auto rows = conn->fetch_all<RowTestParameter>(kRetrieveParameters, db::params(id),
                                                        row_test_parameter_from_row);
    Test test{core->id, core->name, core->price, {}};
    test.parameters.reserve(rows.size());
    for (const auto& row : rows) test.parameters.push_back(test_parameter_from_row(row));
    return test;
}

// --- writing ----------------------------------------------------------------------------

bool replace_test_parameters(db::Connection& conn, const std::string& test_id,
                             const std::vector<CommandTestParameter>& parameters) {
    // Not dropped: a test whose former parameters could not be cleared must not go on.
    conn.execute(kClearParameters, db::params(test_id));
    for (const auto& p : parameters) {
        if (!conn.execute_unless_refused(
                kInsertParameter, db::params(p.id, test_id, p.field_type, p.name, p.unit,
                                             range_to_json(p.normal), texts_to_json(p.choices)))) {
            return false;
        }
    }
    return true;
}

bool insert_test(db::Pool& pool, const TestsCreateOrUpdate& test) {
    return write_atomically(pool, [&](db::Connection& conn) { return write_new_test(conn, test); });
}

bool insert_tests(db::Pool& pool, const std::vector<TestsCreateOrUpdate>& tests) {
    if (tests.empty()) return true;
    return write_atomically(pool, [&](db::Connection& conn) {
        for (const auto& test : tests) {
            db::Savepoint savepoint(conn, "test");
            if (write_new_test(conn, test)) savepoint.release();
            // Otherwise leaving the scope undoes this test alone.
        }
        return true;
    });
}

bool update_test(db::Pool& pool, const TestsCreateOrUpdate& test) {
    return write_atomically(pool, [&](db::Connection& conn) {
        if (!conn.execute_unless_refused(kUpdateTest, db::params(test.name, test.price, test.id))) {
            return false;
        }
        // An id that names no test updates nothing; its first parameter then fails on the
        // foreign key and nothing is kept.
        return replace_test_parameters(conn, test.id, test.parameters);
    });
}

bool delete_test(db::Pool& pool, const std::string& id) {
    pool.execute(kDeleteTest, db::params(id));
    return true;
}

}  // namespace oru
