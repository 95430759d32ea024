/*
 * Each visits command refuses the arguments the visits services must not get (a page below 1, a
 * search holding NUL, a period bound not in the stored date-time form, a negative price), then
 * hands the rest to those services on the application's pool. The readers return what the services
 * give, and `visits_list` also shapes its rows and total into a page. The writers pass their
 * arguments through unchanged.
 */
#include "atoms/visits/commands.hpp"

#include <variant>

#include "atoms/visits/services.hpp"
#include "core/state.hpp"
#include "utils/helpers/datetime.hpp"
#include "utils/json.hpp"
#include "utils/panic.hpp"

namespace oru {

namespace {

// Periods are compared with the stored date-times as texts, which holds only for bounds in the
// stored form: any other text ("yesterday", a five-digit year, an offset other than +00:00)
// would be compared character by character and answer a wrong list, so it is refused under
// `key`. An absent or empty bound is left to the list's own meaning of it.
void refuse_malformed_bounds(std::string_view key, const Duration& period) {
    // The bounds are checked `from` first, so a call with both malformed reports only `from`.
    for (const auto& bound : {period.from, period.to}) {
        // A bound goes on unchecked when it is absent or empty, or when it is already in the form
        // it is compared against.
        if (!bound || bound->empty() || is_stored_form(*bound)) continue;
        throw ArgRefused{std::string(key),
                         "invalid value: string " + quote_debug(*bound) +
                             ", expected a date-time of the form YYYY-MM-DDTHH:MM:SS+00:00"};
    }
}

}  // namespace

PaginatedResponse<ListVisit> visits_list(const App& app, std::int32_t page, VisitsFilter filter) {
    // The checks come before any statement, so a refused call reads nothing from the database.
    refuse_below("page", page, 1, "a page of 1 or more");
    refuse_search_with_nul("filter", filter.search);
    // A filter without a period has no bounds to check.
    if (filter.duration) refuse_malformed_bounds("filter", *filter.duration);
    auto found = list_visits(app.pool(), page, filter);
    return make_page(std::move(found.rows), page, found.total);
}

std::vector<VisitFull> visits_patients_visits(const App& app, std::string patient_id) {
    return list_patient_visits(app.pool(), patient_id);
}

VisitFull visits_retrieve(const App& app, std::string id) {
    auto found = retrieve_visit(app.pool(), id);
    // An unknown id comes back as an `AppError`, and the task ends with its message.
    if (const auto* error = std::get_if<AppError>(&found)) {
        fail("called `Result::unwrap()` on an `Err` value: " + debug_form(*error));
    }
    return std::get<VisitFull>(std::move(found));
}

VisitsStatistics visits_statistics(const App& app) {
    return count_daily_visits(app.pool());
}

std::vector<FinanceResponse> visits_finance_query(const App& app,
                                                  std::vector<FinanceQuery> queries) {
    for (const auto& query : queries) {
        // Every query is checked before any sum is taken, so one malformed bound in any query
        // refuses the whole call.
        refuse_malformed_bounds("queries", query.duration);
        refuse_malformed_bounds("queries", query.compared_to);
    }
    return query_finance(app.pool(), queries);
}

void visits_create(const App& app, std::string id, std::string patient_id, std::string requested_by,
                   std::vector<std::string> requested_tests) {
    create_visit(app.pool(), id, patient_id, requested_by, requested_tests);
}

void visits_set_price(const App& app, std::string id, std::int32_t price) {
    // A price of 0 is accepted; only prices below 0 are refused.
    refuse_below("price", price, 0, "a price of 0 or more");
    set_visit_price(app.pool(), id, price);
}

void visits_set_note(const App& app, std::string id, std::string note) {
    set_visit_note(app.pool(), id, note);
}

void visits_set_parameter_value(const App& app, std::string visit_test_parameter_id,
                                std::string value) {
    set_parameter_value(app.pool(), visit_test_parameter_id, value);
}

void visits_set_parameter_normal(const App& app, std::string visit_test_parameter_id,
                                 Range normal) {
    set_parameter_normal(app.pool(), visit_test_parameter_id, normal);
}

void visits_close(const App& app, std::string id) {
    close_visit(app.pool(), id);
}

void visits_add_test(const App& app, std::string visit_id, std::string test_id) {
    add_visit_test(app.pool(), visit_id, test_id);
}

void visits_delete_test(const App& app, std::string visit_test_id) {
    delete_visit_test(app.pool(), visit_test_id);
}

}  // namespace oru
