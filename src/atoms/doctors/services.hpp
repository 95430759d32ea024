// The statements of the referring doctors' list (table "doctors"). Each function runs one
// statement by itself on the pool; a failed statement (a name or an id that another doctor has,
// say) is thrown to the caller.
#pragma once

#include <string>
#include <vector>

#include "atoms/doctors/models.hpp"

namespace oru {

namespace db {
class Pool;
}

// Every doctor, in the order the doctors were stored.
std::vector<Doctor> list_doctors(db::Pool& pool);
void create_doctor(db::Pool& pool, const DoctorsCreateOrUpdate& doctor);
// Gives the doctor with `doctor.id` the name `doctor.name`; an unknown id changes nothing.
void update_doctor(db::Pool& pool, const DoctorsCreateOrUpdate& doctor);
// An unknown id deletes nothing.
void delete_doctor(db::Pool& pool, const std::string& id);

}  // namespace oru
