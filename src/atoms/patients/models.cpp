#include "atoms/patients/models.hpp"

#include "utils/helpers/db.hpp"

namespace oru {

namespace {

// The columns are NOT NULL, so a NULL only comes from a row written by other means; it reads
// as the empty text rather than failing the whole list.
std::string text_or_empty(const db::Row& row, std::string_view column) {
    return row.optional_text(column).value_or(std::string());
}

}  // namespace

Patient patient_from_row(const db::Row& row) {
    Patient p;
    p.id = text_or_empty(row, "id");
    p.name = text_or_empty(row, "name");
    p.gender = text_or_empty(row, "gender");
    p.birth_date = text_or_empty(row, "birth_date");
    p.address = text_or_empty(row, "address");
    p.phone_number = text_or_empty(row, "phone_number");
    p.marital_status = text_or_empty(row, "marital_status");
    p.job = text_or_empty(row, "job");
    p.blood_type = text_or_empty(row, "blood_type");
    p.is_smoker = text_or_empty(row, "is_smoker");
    p.is_alcoholic = text_or_empty(row, "is_alcoholic");
    p.is_deleted = row.boolean("is_deleted");
    p.created_at = text_or_empty(row, "created_at");
    return p;
}

}  // namespace oru
