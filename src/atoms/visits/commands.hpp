// The visits family's commands, as the interface calls them, and their place in the one
// command list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "atoms/visits/models.hpp"
#include "utils/types.hpp"

namespace oru {

class App;

// Readers: a failure ends the call's task (the failure hook records it); so does an unknown
// visit id for `visits_retrieve`, and a finance total beyond a signed 64-bit sum.
PaginatedResponse<ListVisit> visits_list(const App& app, std::int32_t page, VisitsFilter filter);
std::vector<VisitFull> visits_patients_visits(const App& app, std::string patient_id);
VisitFull visits_retrieve(const App& app, std::string id);
VisitsStatistics visits_statistics(const App& app);
std::vector<FinanceResponse> visits_finance_query(const App& app,
                                                  std::vector<FinanceQuery> queries);

// Writers answer null whether or not anything was stored: a failed statement is dropped
// (`visits_create` after one diagnostic line on standard error). `visits_add_test` ends its
// task only when the test lookup, the transaction's start or its commit fails.
void visits_create(const App& app, std::string id, std::string patient_id, std::string requested_by,
                   std::vector<std::string> requested_tests);
void visits_set_price(const App& app, std::string id, std::int32_t price);
void visits_set_note(const App& app, std::string id, std::string note);
void visits_set_parameter_value(const App& app, std::string visit_test_parameter_id,
                                std::string value);
void visits_set_parameter_normal(const App& app, std::string visit_test_parameter_id, Range normal);
void visits_close(const App& app, std::string id);
void visits_add_test(const App& app, std::string visit_id, std::string test_id);
void visits_delete_test(const App& app, std::string visit_test_id);

}  // namespace oru

// X(function, asynchronous, declared argument names...) in catalogue order.
#define ORU_VISITS_COMMANDS(X)                                            \
    X(visits_list, true, page, filter)                                    \
    X(visits_patients_visits, true, patient_id)                           \
    X(visits_retrieve, true, id)                                          \
    X(visits_create, true, id, patient_id, requested_by, requested_tests) \
    X(visits_statistics, true)                                            \
    X(visits_finance_query, true, queries)                                \
    X(visits_set_price, true, id, price)                                  \
    X(visits_set_note, true, id, note)                                    \
    X(visits_set_parameter_value, true, visit_test_parameter_id, value)   \
    X(visits_set_parameter_normal, true, visit_test_parameter_id, normal) \
    X(visits_close, true, id)                                             \
    X(visits_add_test, true, visit_id, test_id)                           \
    X(visits_delete_test, true, visit_test_id)
