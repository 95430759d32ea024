// The commands of the patient register. Every failure ends the call's task (a refused value of
// an enumerated column, a birth date that is not an RFC 3339 date-time, a database failure);
// none is dropped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "atoms/patients/models.hpp"
#include "atoms/patients/services.hpp"
#include "utils/types.hpp"

namespace oru {

class App;

PaginatedResponse<Patient> patients_list(const App& app, std::string search, PatientsSortBy sort_by,
                                         std::int32_t page);
std::optional<Patient> patients_retrieve(const App& app, std::string id);
void patients_create(const App& app, PatientsCreateOrUpdate data);
void patients_update(const App& app, PatientsCreateOrUpdate data);
void patients_delete(const App& app, std::string id);
PatientsStatistics patients_statistics(const App& app);

}  // namespace oru

// In catalogue order: X(function, asynchronous, argument names...).
#define ORU_PATIENTS_COMMANDS(X)                  \
    X(patients_list, true, search, sort_by, page) \
    X(patients_retrieve, true, id)                \
    X(patients_create, true, data)                \
    X(patients_update, true, data)                \
    X(patients_delete, true, id)                  \
    X(patients_statistics, true)
