/*
 * Each command forwards to the patient services on the app's pool; only patients_list checks its
 * arguments and builds a page.
 */
#include "atoms/patients/commands.hpp"

#include "core/state.hpp"
#include "utils/json.hpp"

namespace oru {

PaginatedResponse<Patient> patients_list(const App& app, std::string search, PatientsSortBy sort_by,
                                         std::int32_t page) {
    // The checks run before any statement, so a search holding NUL or a page below 1 fails without
    // touching the database.
    refuse_search_with_nul("search", search);
    refuse_below("page", page, 1, "a page of 1 or more");
    auto found = list_patients(app.pool(), search, sort_by, page);
    // The rows, the requested page and the service's total become one page response.
    return make_page(std::move(found.rows), page, found.total);
}

std::optional<Patient> patients_retrieve(const App& app, std::string id) {
    return retrieve_patient(app.pool(), id);
}

void patients_create(const App& app, PatientsCreateOrUpdate data) {
    create_patient(app.pool(), data);
}

void patients_update(const App& app, PatientsCreateOrUpdate data) {
    update_patient(app.pool(), data);
}

void patients_delete(const App& app, std::string id) {
    delete_patient(app.pool(), id);
}

PatientsStatistics patients_statistics(const App& app) {
    return count_patients_statistics(app.pool());
}

}  // namespace oru
