// A migrated database with the dispatcher (AppFixture) plus the rows the visits commands work
// on: patients and catalogue tests stored directly, so that a test can also store forms the
// catalogue's own writers would never write (an array range, choices with blanks).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app_fixture.hpp"

namespace oru::test_support {

struct CatalogueParameter {
    std::string id;
    std::string kind;  // "Numeric" | "Choices"
    std::string name;
    std::string unit;
    std::string normal;   // stored text
    std::string choices;  // stored text
};

class VisitsFixture : public AppFixture {
  protected:
    void add_patient(const std::string& id, const std::string& name,
                     const std::string& created_at = "2024-01-01T00:00:00+00:00",
                     bool deleted = false) {
        pool().execute(R"(INSERT INTO "patients" ("id", "name", "gender", "birth_date", "address",
                              "phone_number", "marital_status", "job", "blood_type", "is_smoker",
                              "is_alcoholic", "is_deleted", "created_at")
                          VALUES (?, ?, 'Female', '1990-05-17T08:30:00+00:00', 'Street 1',
                                  '0770000000', 'Single', 'Teacher', 'A+', 'No', 'No', ?, ?);)",
                       db::params(id, name, deleted, created_at));
    }

    void add_test(const std::string& id, const std::string& name, std::int32_t price,
                  const std::vector<CatalogueParameter>& parameters = {}) {
        pool().execute(R"(INSERT INTO "tests" ("id", "name", "price") VALUES (?, ?, ?);)",
                       db::params(id, name, price));
        for (const auto& p : parameters) {
            pool().execute(
                R"(INSERT INTO "tests_parameters"
                       ("id", "test_id", "field_type", "name", "unit", "normal", "choices")
                   VALUES (?, ?, ?, ?, ?, ?, ?);)",
                db::params(p.id, id, p.kind, p.name, p.unit, p.normal, p.choices));
        }
    }

    // A visit stored with a given opening time (the command stamps the current time).
    void add_visit(const std::string& id, const std::string& patient_id,
                   const std::string& datetime, const std::string& status = "Checking",
                   std::int32_t price = 0) {
        pool().execute(R"(INSERT INTO "visits" ("id", "patient_id", "requested_by", "datetime",
                                                "note", "status", "price")
                          VALUES (?, ?, '', ?, '', ?, ?);)",
                       db::params(id, patient_id, datetime, status, price));
    }

    Outcome open_visit(const std::string& id, const std::string& patient_id,
                       const Json& requested_tests = Json::array(),
                       const std::string& requested_by = "") {
        return call("visits_create", Json{{"id", id},
                                          {"patientId", patient_id},
                                          {"requestedBy", requested_by},
                                          {"requestedTests", requested_tests}});
    }

    Outcome add_visit_test(const std::string& visit_id, const std::string& test_id) {
        return call("visits_add_test", Json{{"visitId", visit_id}, {"testId", test_id}});
    }
};

}  // namespace oru::test_support
