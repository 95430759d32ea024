// The catalogue's lists and figures: the page of tests in any order, the whole list, and the
// statistics, with the tests' stored counts of visits.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "atoms/base/services.hpp"
#include "atoms/catalogue/services.hpp"
#include "atoms/catalogue/utils.hpp"

namespace oru {

namespace {

// The list statement is head + the search parameter + middle + one of `kTestsSortOrders` +
// tail; the order is chosen from that fixed list, never taken from the caller's text.
//
// Each test's count of parameters is taken by itself through the index on the foreign key, and
// its count of distinct visits is the stored one (see utils/helpers/visit_counts.hpp), rather
// than both over the product of its parameters and its visit tests grouped by test (which
// counted every pair before the page was cut). Ties are broken by `t.id`, the order in which
// the grouping by `t.id` handed the rows to the sort, so pages hold the same rows in the same
// order as the grouped form.
constexpr std::string_view kListHead =
    "\n"
    "        SELECT\n"
    "            t.*,\n"
    "            (SELECT COUNT(*) FROM \"tests_parameters\" AS \"tp\"\n"
    "                WHERE tp.test_id = t.id) AS \"parameters_count\",\n"
    "            COALESCE((SELECT c.visits_count FROM \"tests_visits_counts\" AS \"c\"\n"
    "                WHERE c.test_id = t.id), 0) AS \"visits_count\"\n"
    "        FROM\n"
    "            \"tests\" AS \"t\"\n"
    "        WHERE\n"
    "            t.name LIKE '%";
constexpr std::string_view kSearchParameter = "' || ? || '";
constexpr std::string_view kListMiddle =
    "%' ESCAPE '\\'\n"
    "        ORDER BY \n"
    "            ";
constexpr std::string_view kListTail =
    ",\n"
    "            t.id\n"
    "        LIMIT \n"
    "            ?, ?;\n"
    "        ";

constexpr Clause kNameContains{"WHERE \"name\" LIKE '%' || ? || '%' ESCAPE '\\'"};

// In creation order, whichever index exists.
constexpr std::string_view kListAllTests = "SELECT * FROM \"tests\" ORDER BY rowid;";

// The stored counts hold one row for each test some visit holds.
constexpr std::string_view kUsedTestsCount =
    "SELECT COUNT(*) AS \"count\" FROM \"tests_visits_counts\";";

// Counted per test as in the list statement; `t.id` breaks ties as the grouping by it did.
constexpr std::string_view kMostCommon =
    "\n"
    "        SELECT\n"
    "            t.name,\n"
    "            COALESCE((SELECT c.visits_count FROM \"tests_visits_counts\" AS \"c\"\n"
    "                WHERE c.test_id = t.id), 0) AS \"count\"\n"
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
                .append(kTestsSortOrders.at(i))
                .append(kListTail);
        }
        return out;
    }();
    return statements.at(order.index);
}

}  // namespace

TestsPage list_tests(db::Pool& pool, std::int32_t page, const std::string& text,
                     TestsSortOrder sort_by) {
    TestsPage out;
    const std::string search = db::like_literal(text);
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

}  // namespace oru
