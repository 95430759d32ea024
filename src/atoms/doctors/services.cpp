#include "atoms/doctors/services.hpp"

#include "utils/helpers/db.hpp"

namespace oru {

std::vector<Doctor> list_doctors(db::Pool& pool) {
    // No ORDER BY: the screen shows the doctors in the order they were added, which is the
    // order of a plain scan of this table.
    return pool.fetch_all<Doctor>(R"(SELECT * FROM "doctors";)", {}, doctor_from_row);
}

void create_doctor(db::Pool& pool, const DoctorsCreateOrUpdate& doctor) {
    pool.execute(R"(INSERT INTO "doctors" ("id", "name") VALUES (?, ?);)",
                 db::params(doctor.id, doctor.name));
}

void update_doctor(db::Pool& pool, const DoctorsCreateOrUpdate& doctor) {
    pool.execute(R"(UPDATE "doctors" SET "name" = ? WHERE "id" = ?;)",
                 db::params(doctor.name, doctor.id));
}

void delete_doctor(db::Pool& pool, const std::string& id) {
    pool.execute(R"(DELETE FROM "doctors" WHERE "id" = ?;)", db::params(id));
}

}  // namespace oru
