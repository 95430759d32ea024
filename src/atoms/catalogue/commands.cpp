/*
 * Each command checks its arguments, hands the work to the catalogue services on the app's pool,
 * and shapes the answer. tests_list wraps its rows and total in a page, and tests_retrieve turns
 * an AppError result into a failure.
 */
#include "atoms/catalogue/commands.hpp"

#include <variant>

#include "atoms/catalogue/services.hpp"
#include "core/state.hpp"
#include "utils/json.hpp"
#include "utils/panic.hpp"

namespace oru {

PaginatedResponse<TestList> tests_list(const App& app, std::int32_t page, std::string search,
                                       TestsSortOrder sort_by) {
    // The page and the search text are checked before list_tests runs.
    refuse_below("page", page, 1, "a page of 1 or more");
    refuse_search_with_nul("search", search);
    auto found = list_tests(app.pool(), page, search, sort_by);
    return make_page(std::move(found.rows), page, found.total);
}

std::vector<TestCore> tests_list_all(const App& app) {
    return list_all_tests(app.pool());
}

Test tests_retrieve(const App& app, std::string id) {
    auto found = retrieve_test(app.pool(), id);
    if (const auto* error = std::get_if<AppError>(&found)) {
        // The AppError's debug form follows a fixed prefix in the failure text; a found test is
        // moved out of the variant below.
        fail("called `Result::unwrap()` on an `Err` value: " + debug_form(*error));
    }
    return std::get<Test>(std::move(found));
}

TestsStatistics tests_statistics(const App& app) {
    return compute_tests_statistics(app.pool());
}

// The outcomes are not looked at: the interface only waits for the answer.
void tests_create(const App& app, TestsCreateOrUpdate data) {
    refuse_below("data", data.price, 0, "a price of 0 or more");
    insert_test(app.pool(), data);
}

void tests_create_many(const App& app, std::vector<TestsCreateOrUpdate> data) {
    // Every price is checked before any insert, so one negative price refuses the whole list and
    // none is inserted.
    for (const auto& test : data) refuse_below("data", test.price, 0, "a price of 0 or more");
    insert_tests(app.pool(), data);
}

void tests_update(const App& app, TestsCreateOrUpdate data) {
    refuse_below("data", data.price, 0, "a price of 0 or more");
    update_test(app.pool(), data);
}

void tests_delete(const App& app, std::string id) {
    delete_test(app.pool(), id);
}

}  // namespace oru
