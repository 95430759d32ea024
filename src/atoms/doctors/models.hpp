// The referring doctors' records: a stored doctor, and what the settings screen sends to add or
// rename one; with the row decoder.
#pragma once

#include <string>

#include "utils/reflect.hpp"

namespace oru {

namespace db {
class Row;
}

// One row of "doctors".
struct Doctor {
    std::string id;
    std::string name;
};

// The argument `data` of `doctors_create` and `doctors_update`.
struct DoctorsCreateOrUpdate {
    std::string id;
    std::string name;
};

// Reads the columns "id" and "name"; either one missing or not stored as text fails the row.
Doctor doctor_from_row(const db::Row& row);

}  // namespace oru

ORU_RECORD(oru::Doctor, id, name)
ORU_RECORD(oru::DoctorsCreateOrUpdate, id, name)
