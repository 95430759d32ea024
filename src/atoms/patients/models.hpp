// The patient register's records: a stored patient as it is handed out, what the desk (or a
// doctor's request) sends to register or edit one, and the register's statistics; with the
// row decoder that turns a stored row into a `Patient`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "utils/reflect.hpp"

namespace oru {

namespace db {
class Row;
}

// One row of "patients". The enumerated texts (gender, marital status, smoker, alcoholic) are
// kept as the texts the table's CHECK constraints accept; nothing here re-checks them.
struct Patient {
    std::string id;
    std::string name;
    std::string gender;      // "Male" | "Female"
    std::string birth_date;  // stored form of the date helpers (UTC, whole seconds)
    std::string address;
    std::string phone_number;
    std::string marital_status;  // "Single" | "Married" | "NotSpecified"
    std::string job;
    std::string blood_type;    // free text
    std::string is_smoker;     // "Yes" | "No" | "NotSpecified"
    std::string is_alcoholic;  // "Yes" | "No" | "NotSpecified"
    bool is_deleted = false;   // soft deletion: the row stays
    std::string created_at;    // stored form, written once at registration
};

// The argument `data` of `patients_create` and `patients_update`: the first eleven members of
// `Patient`. `birth_date` is the interface's RFC 3339 text, not yet in the stored form.
struct PatientsCreateOrUpdate {
    std::string id;
    std::string name;
    std::string gender;
    std::string birth_date;
    std::string address;
    std::string phone_number;
    std::string marital_status;
    std::string job;
    std::string blood_type;
    std::string is_smoker;
    std::string is_alcoholic;
};

// Registrations on one whole UTC day: `date` is the day's first instant in the stored form.
struct DailyPatient {
    std::string date;
    std::int32_t count = 0;
};

struct PatientsStatistics {
    std::int32_t all_patients = 0;             // every row, deleted patients included
    std::int32_t this_month_patients = 0;      // rolling window: the 30 × 24 h up to the call
    std::vector<DailyPatient> daily_patients;  // the 30 days before today, oldest first
};

// Reads the 13 columns by name. Text columns must be stored as TEXT (NULL reads as the empty
// text) and "is_deleted" as an integer; anything else, or a missing column, fails the row and
// with it the statement that produced it.
Patient patient_from_row(const db::Row& row);

}  // namespace oru

ORU_RECORD(oru::Patient, id, name, gender, birth_date, address, phone_number, marital_status, job,
           blood_type, is_smoker, is_alcoholic, is_deleted, created_at)
ORU_RECORD(oru::PatientsCreateOrUpdate, id, name, gender, birth_date, address, phone_number,
           marital_status, job, blood_type, is_smoker, is_alcoholic)
ORU_RECORD(oru::DailyPatient, date, count)
ORU_RECORD(oru::PatientsStatistics, all_patients, this_month_patients, daily_patients)
