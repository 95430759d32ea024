/*
 * Decodes one stored row into a Doctor, id then name.
 */
#include "atoms/doctors/models.hpp"

#include "utils/helpers/db.hpp"

namespace oru {

Doctor doctor_from_row(const db::Row& row) {
    return {row.text("id"), row.text("name")};
}

}  // namespace oru
