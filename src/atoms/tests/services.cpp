#include "atoms/tests/services.hpp"

#include <array>
#include <optional>

#include "atoms/base/services.hpp"
#include "atoms/tests/utils.hpp"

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

// The list statement is head + the search parameter + middle + one of `kTestsSortOrders` +
// tail; the order is chosen from that fixed list, never taken from the caller's text.
//
// Each test's two counts are taken by themselves through the indexes on the foreign keys,
// rather than over the product of its parameters and its visit tests grouped by test (which
// counted every pair before the page was cut). Ties are broken by `t.id`, the order in which
// the grouping by `t.id` handed the rows to the sort, so pages hold the same rows in the same
// order as the grouped form.
constexpr std::string_view kListHead =
    "\n"
    "        SELECT\n"
    "            t.*,\n"
    "            (SELECT COUNT(*) FROM \"tests_parameters\" AS \"tp\"\n"
    "                WHERE tp.test_id = t.id) AS \"parameters_count\",\n"
    "            (SELECT COUNT(DISTINCT vt.visit_id) FROM \"visits_tests\" AS \"vt\"\n"
    "                WHERE vt.test_id = t.id) AS \"visits_count\"\n"
    "        FROM\n"
    "            \"tests\" AS \"t\"\n"
    "        WHERE\n"
    "            t.name LIKE '%";
constexpr std::string_view kSearchParameter = "' || ? || '";
constexpr std::string_view kListMiddle =
    "%'\n"
    "        ORDER BY \n"
    "            ";
constexpr std::string_view kListTail =
    ",\n"
    "            t.id\n"
    "        LIMIT \n"
    "            ?, ?;\n"
    "        ";

constexpr Clause kNameContains{"WHERE \"name\" LIKE '%' || ? || '%'"};

// In creation order, whichever index exists.
constexpr std::string_view kListAllTests = "SELECT * FROM \"tests\" ORDER BY rowid;";

// The distinct tests of the visit tests, counted by stepping from one to the next through the
// index on `test_id` (one seek a test) instead of reading every visit test.
constexpr std::string_view kUsedTestsCount =
    "\n"
    "        WITH RECURSIVE \"used\" (\"test_id\") AS (\n"
    "            SELECT MIN(test_id) FROM \"visits_tests\"\n"
    "            UNION ALL\n"
    "            SELECT (SELECT MIN(vt.test_id) FROM \"visits_tests\" AS \"vt\"\n"
    "                        WHERE vt.test_id > \"used\".test_id)\n"
    "            FROM \"used\"\n"
    "            WHERE \"used\".test_id IS NOT NULL\n"
    "        )\n"
    "        SELECT\n"
    "            count(\"test_id\") AS \"count\"\n"
    "        FROM\n"
    "            \"used\";\n"
    "        ";

// Counted per test as in the list statement; `t.id` breaks ties as the grouping by it did.
constexpr std::string_view kMostCommon =
    "\n"
    "        SELECT\n"
    "            t.name,\n"
    "            (SELECT COUNT(DISTINCT vt.visit_id) FROM \"visits_tests\" AS \"vt\"\n"
    "                WHERE vt.test_id = t.id) AS \"count\"\n"
    "        FROM\n"
    "            \"tests\" AS \"t\"\n"
    "        ORDER BY\n"
    "            \"count\" DESC,\n"
    "            t.id\n"
    "        LIMIT 3;\n"
    "        ";

const std::string& list_statement(TestsSortOrder order) {
    static const auto statements = [] {
        std::array<std::string, kTestsSortOrders.size()> out;
        for (std::size_t i = 0; i < out.size(); ++i) {
            out[i]
                .append(kListHead)
                .append(kSearchParameter)
                .append(kListMiddle)
                .append(kTestsSortOrders[i])
                .append(kListTail);
        }
        return out;
    }();
    return statements.at(order.index);
}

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
bool write_new_test(db::Connection& conn, const TestsCreateOrUpdate& test) {
    if (!ran([&] { conn.execute(kInsertTest, db::params(test.id, test.name, test.price)); })) {
        return false;
    }
    return replace_test_parameters(conn, test.id, test.parameters);
}

}  // namespace

// --- reading ----------------------------------------------------------------------------

TestLookup retrieve_test(db::Pool& pool, const std::string& id) {
    const auto core =
        pool.fetch_optional<TestCore>(kRetrieveTest, db::params(id), test_core_from_row);
    if (!core) return AppError{""};
    const auto rows = pool.fetch_all<RowTestParameter>(kRetrieveParameters, db::params(id),
                                                       row_test_parameter_from_row);
    Test test{core->id, core->name, core->price, {}};
    test.parameters.reserve(rows.size());
    for (const auto& row : rows) test.parameters.push_back(test_parameter_from_row(row));
    return test;
}

TestsPage list_tests(db::Pool& pool, std::int32_t page, const std::string& search,
                     TestsSortOrder sort_by) {
    TestsPage out;
    out.rows = pool.fetch_all<TestList>(list_statement(sort_by),
                                        db::params(search, page_offset(page), kPageRows),
                                        test_list_from_row);
    out.total = count_rows(pool, Table::tests, kNameContains, db::params(search));
    return out;
}

std::vector<TestCore> list_all_tests(db::Pool& pool) {
    return pool.fetch_all<TestCore>(kListAllTests, {}, test_core_from_row);
}

TestsStatistics compute_tests_statistics(db::Pool& pool) {
    TestsStatistics out;
    out.tests_count = count_rows(pool, Table::tests);
    out.used_tests_count = fetch_count(pool, kUsedTestsCount, {});
    out.most_common = pool.fetch_all<Common>(kMostCommon, {}, common_from_row);
    return out;
}

// --- writing ----------------------------------------------------------------------------

bool replace_test_parameters(db::Connection& conn, const std::string& test_id,
                             const std::vector<CommandTestParameter>& parameters) {
    // Not dropped: a test whose former parameters could not be cleared must not go on.
    conn.execute(kClearParameters, db::params(test_id));
    for (const auto& p : parameters) {
        const bool stored = ran([&] {
            conn.execute(kInsertParameter,
                         db::params(p.id, test_id, p.field_type, p.name, p.unit,
                                    range_to_json(p.normal), choices_to_json(p.choices)));
        });
        if (!stored) return false;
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
