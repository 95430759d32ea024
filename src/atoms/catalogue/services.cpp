#include "atoms/catalogue/services.hpp"

#include <sqlite3.h>

#include <optional>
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

// --- dropped statements --------------------------------------------------------------------

// Runs a step whose failure the write commands drop on purpose: SQLite refused the statement,
// or no connection came free within the pool's wait. Gives whether it ran.
template <class Step>
bool ran(Step&& step) {
    try {
        step();
        return true;
    } catch (const db::Error&) {
        return false;
    } catch (const db::PoolTimedOut&) {
        return false;
    }
}

// Runs `write` in one transaction on a connection of its own and commits only when it gives
// true. Taking the connection, BEGIN and COMMIT are dropped like the statements they carry,
// so a busy database still answers null and keeps nothing. Whatever `write` throws passes on
// (the transaction is rolled back on the way).
template <class Write>
bool write_atomically(db::Pool& pool, Write&& write) {
    std::optional<db::PooledConnection> conn;
    std::optional<db::Transaction> transaction;
    if (!ran([&] {
            conn.emplace(pool.acquire());
            transaction.emplace(**conn);
        })) {
        return false;
    }
    if (!write(**conn)) return false;
    return ran([&] { transaction->commit(); });
}

// The test row, then its parameters; on `conn` inside the caller's transaction.
// A refused row is told by its result code, not by an exception: storing the catalogue again
// refuses every test (its id and name are taken), and a throw cost more than the insert.
bool write_new_test(db::Connection& conn, const TestsCreateOrUpdate& test) {
    int refused = SQLITE_OK;
    if (!ran([&] {
            refused = conn.try_execute(kInsertTest, db::params(test.id, test.name, test.price));
        }) ||
        refused != SQLITE_OK) {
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
        int refused = SQLITE_OK;
        const bool stored = ran([&] {
            refused = conn.try_execute(
                kInsertParameter, db::params(p.id, test_id, p.field_type, p.name, p.unit,
                                             range_to_json(p.normal), texts_to_json(p.choices)));
        });
        if (!stored || refused != SQLITE_OK) return false;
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
            std::optional<db::Savepoint> savepoint;
            if (!ran([&] { savepoint.emplace(conn, "test"); })) return false;
            if (write_new_test(conn, test)) {
                if (!ran([&] { savepoint->release(); })) return false;
            } else {
                savepoint.reset();  // undoes this test alone
            }
            // Some failures (a full disk, say) make SQLite roll the whole transaction back.
            if (!conn.in_transaction()) return false;
        }
        return true;
    });
}

bool update_test(db::Pool& pool, const TestsCreateOrUpdate& test) {
    return write_atomically(pool, [&](db::Connection& conn) {
        if (!ran([&] { conn.execute(kUpdateTest, db::params(test.name, test.price, test.id)); })) {
            return false;
        }
        // An id that names no test updates nothing; its first parameter then fails on the
        // foreign key and nothing is kept.
        return replace_test_parameters(conn, test.id, test.parameters);
    });
}

bool delete_test(db::Pool& pool, const std::string& id) {
    return ran([&] { pool.execute(kDeleteTest, db::params(id)); });
}

}  // namespace oru
