/*
 * Row readers copy named columns into the catalogue records. test_parameter_from_row then turns a
 * stored parameter into command form by parsing its choices and normal range from their stored
 * JSON texts.
 */
#include "atoms/catalogue/utils.hpp"

#include "utils/json.hpp"
#include "utils/panic.hpp"

namespace oru {

TestCore test_core_from_row(const db::Row& row) {
    return {row.text("id"), row.text("name"), row.int32("price")};
}

TestList test_list_from_row(const db::Row& row) {
    return {row.text("id"), row.text("name"), row.int32("price"), row.int32("parameters_count"),
            row.int32("visits_count")};
}

RowTestParameter row_test_parameter_from_row(const db::Row& row) {
    return {row.text("id"),   row.text("field_type"), row.text("name"),
            row.text("unit"), row.text("normal"),     row.text("choices")};
}

Common common_from_row(const db::Row& row) {
    return {row.text("name"), row.int32("count")};
}

CommandTestParameter test_parameter_from_row(const RowTestParameter& row) {
    CommandTestParameter out{row.id, row.field_type, row.name, row.unit, {}, {}};
    out.choices = texts_from_json(row.choices, "a stored parameter's choices");
    // A Refusal from the range reader is passed to fail with its message appended, so a bad stored
    // range ends the task instead of reading as a refused argument.
    try {
        out.normal = range_from_json(row.normal);
    } catch (const Refusal& refused) {
        fail(std::string("a stored parameter's normal range does not read: ") + refused.what());
    }
    return out;
}

}  // namespace oru
