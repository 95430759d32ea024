// The statements of the patient register (table "patients"). Every function runs its
// statements one by one on the pool, outside any transaction, with the outside texts bound as
// parameters. Failures are thrown to the caller: a database failure, an unreadable row, or a
// birth date that is not an RFC 3339 date-time.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "atoms/patients/models.hpp"
#include "utils/types.hpp"

namespace oru {

namespace db {
class Connection;
class Pool;
}  // namespace db

// The sort orders `patients_list` accepts (the interface sends only this one).
inline constexpr std::array<std::string_view, 1> kPatientsSortOrders = {"name ASC"};
using PatientsSortBy = OneOf<kPatientsSortOrders>;

// The lookup of one patient by id, for the patients commands and for other families (a visit
// reads its patient through it).
//
// Gives the stored patient, deleted patients included (`is_deleted` true); none when no row
// has the id, which is no failure. A database failure or a row that cannot be read throws
// (`db::Error` / `Failure`): the calling command's task ends.
std::optional<Patient> retrieve_patient(db::Pool& pool, std::string_view id);
// The same on a connection the caller holds already (a visit read whole on one connection).
std::optional<Patient> retrieve_patient(db::Connection& conn, std::string_view id);

struct PatientsPage {
    std::vector<Patient> rows;  // at most one page, in the sort order
    std::int32_t total = 0;     // every patient that matches, over all pages
};

// One page (numbered from 1; 0 or below gives the first) of the patients not deleted whose
// name contains `search` or whose phone number begins with it (matched literally, "%"
// and "_" included; ASCII letters match whatever their case).
PatientsPage list_patients(db::Pool& pool, const std::string& search, PatientsSortBy sort_by,
                           std::int32_t page);

// Registers the patient unless a patient (deleted or not) has its id already, in which case
// nothing of `patient` is looked at and nothing is written, also when two registrations of one
// new id race each other. The creation time is the current time.
void create_patient(db::Pool& pool, const PatientsCreateOrUpdate& patient);

// Replaces the ten detail columns of the patient with `patient.id`; the creation time and the
// deleted mark stay. An unknown id changes nothing.
void update_patient(db::Pool& pool, const PatientsCreateOrUpdate& patient);

// Marks the patient deleted; the row stays. An unknown id changes nothing.
void delete_patient(db::Pool& pool, const std::string& id);

// The register's figures at the current time: all rows, the rolling 30 days up to now, and
// each of the 30 whole UTC days before today.
PatientsStatistics count_patients_statistics(db::Pool& pool);

}  // namespace oru
