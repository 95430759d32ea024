#include "utils/helpers/indexes.hpp"

#include <array>
#include <exception>

#include "utils/helpers/db.hpp"
#include "utils/log.hpp"

namespace oru::db {

namespace {

// Each name spells its columns, so that a changed definition comes in under a new name
// instead of being taken for the old one by IF NOT EXISTS.
constexpr std::array<std::string_view, 11> kStatements = {
    // Foreign keys: a test's parameters, a visit test's results, a visit's tests and a
    // patient's visits, each read in storage order; they also serve the deletions' cascades.
    R"(CREATE INDEX IF NOT EXISTS "ix_tests_parameters_test_id" ON "tests_parameters" ("test_id"))",
    R"(CREATE INDEX IF NOT EXISTS "ix_visits_tests_parameters_visit_test_id" ON "visits_tests_parameters" ("visit_test_id"))",
    R"(CREATE INDEX IF NOT EXISTS "ix_visits_tests_visit_id" ON "visits_tests" ("visit_id"))",
    R"(CREATE INDEX IF NOT EXISTS "ix_visits_patient_id" ON "visits" ("patient_id"))",
    // Whether a visit already holds a test (the triggers that keep the stored visit counts) and
    // how many distinct visits hold each (their filling), read from the index alone; also the
    // cascade of a test's deletion into the visits.
    R"(CREATE INDEX IF NOT EXISTS "ix_visits_tests_test_id_visit_id" ON "visits_tests" ("test_id", "visit_id"))",
    // The visit list: one status in time order, visits of equal time by id, with the patient
    // to join, read from the index alone until a page's rows are known.
    R"(CREATE INDEX IF NOT EXISTS "ix_visits_status_datetime_id_patient_id" ON "visits" ("status", "datetime", "id", "patient_id"))",
    // The visit list from the patients' side: each matching patient's visits of one status
    // in a period, with what orders them, read from the index alone.
    R"(CREATE INDEX IF NOT EXISTS "ix_visits_patient_id_status_datetime_id" ON "visits" ("patient_id", "status", "datetime", "id"))",
    // Visits by day (statistics) and by period with their prices (finance).
    R"(CREATE INDEX IF NOT EXISTS "ix_visits_datetime_price" ON "visits" ("datetime", "price"))",
    // The patient list in name order, searched on name and phone among the patients not
    // deleted without reading the rows; registrations by day and by period.
    R"(CREATE INDEX IF NOT EXISTS "ix_patients_name_phone_number_is_deleted" ON "patients" ("name", "phone_number", "is_deleted"))",
    R"(CREATE INDEX IF NOT EXISTS "ix_patients_created_at" ON "patients" ("created_at"))",
    // The visit list: a visit's patient looked up, or the patients scanned in key order, with
    // the name to match, without reading the patients' rows.
    R"(CREATE INDEX IF NOT EXISTS "ix_patients_id_name" ON "patients" ("id", "name"))",
};

}  // namespace

std::span<const std::string_view> supporting_index_statements() {
    return kStatements;
}

void create_supporting_indexes(Connection& conn) {
    for (const auto sql : kStatements) conn.execute(sql);
}

bool make_at_start(Pool& pool, std::string_view what, void (*make)(Connection&)) noexcept {
    try {
        auto conn = pool.acquire();
        make(*conn);
        return true;
    } catch (const std::exception& e) {
        try {
            log::logger(kLogTarget)->warn("{} not made: {}", what, e.what());
        } catch (...) {
        }
        return false;
    } catch (...) {
        return false;
    }
}

bool create_supporting_indexes(Pool& pool) noexcept {
    return make_at_start(pool, "supporting indexes", &create_supporting_indexes);
}

}  // namespace oru::db
