/*
 * Maps each Table enumerator to its SQL name and runs counting statements. count_rows builds its
 * statement from table_name and a compile-time Clause, then hands it to fetch_count, which reads
 * the first row's count column.
 */
#include "atoms/base/services.hpp"

#include <string>

#include "utils/panic.hpp"

namespace oru {

std::string_view table_name(Table table) {
    switch (table) {
        case Table::tests:
            return "tests";
        case Table::tests_parameters:
            return "tests_parameters";
        case Table::patients:
            return "patients";
        case Table::visits:
            return "visits";
        case Table::visits_tests:
            return "visits_tests";
        case Table::visits_tests_parameters:
            return "visits_tests_parameters";
        case Table::config:
            return "config";
        case Table::print_paper_settings:
            return "print_paper_settings";
        case Table::doctors:
            return "doctors";
    }
    // Reached only for a value outside the listed enumerators, such as one cast from an integer.
    fail("unknown table");
}

namespace {

// Example: Table::doctors with an empty clause gives SELECT COUNT(*) as 'count' FROM "doctors" ;
// and the space before the semicolon is harmless.
std::string count_statement(Table table, Clause clause) {
    std::string sql = "SELECT COUNT(*) as 'count' FROM \"";
    sql += table_name(table);
    sql += "\" ";
    sql += clause.text();
    sql += ';';
    return sql;
}

}  // namespace

std::int32_t count_rows(db::Pool& pool, Table table, Clause clause,
                        const std::vector<db::Value>& parameters) {
    return fetch_count(pool, count_statement(table, clause), parameters);
}

std::int32_t fetch_count(db::Pool& pool, std::string_view sql,
                         const std::vector<db::Value>& parameters) {
    std::optional<std::int32_t> count;
    // count stays empty unless the callback runs, so a statement that yields no row becomes the
    // failure below.
    pool.query_first(sql, parameters, [&](const db::Row& row) { count = row.int32("count"); });
    if (!count) fail("the counting statement gave no row");
    return *count;
}

}  // namespace oru
