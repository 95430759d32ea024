/*
 * Converts stored visit rows into records by reading columns by name, then turns the JSON texts
 * kept in those records into their reply forms. Text columns go through `text_or_empty`, so a NULL
 * reads as the empty text, while price and `sent_to_doctor` are read with their own typed getters.
 * The parsing functions take records that were already read, not rows, so a row reader runs before
 * either of them.
 */
#include "atoms/visits/utils.hpp"

#include "utils/helpers/db.hpp"
#include "utils/json.hpp"
#include "utils/panic.hpp"

namespace oru {

namespace {

// Collapses an absent value into the empty text, so a NULL and an empty stored text look the same
// to every reader below.
std::string text_or_empty(const db::Row& row, std::string_view column) {
    return row.optional_text(column).value_or(std::string());
}

}  // namespace

VisitRow visit_row_from_row(const db::Row& row) {
    return {text_or_empty(row, "id"),           row.int32("price"),
            text_or_empty(row, "note"),         text_or_empty(row, "datetime"),
            text_or_empty(row, "patient_id"),   row.boolean("sent_to_doctor"),
            text_or_empty(row, "requested_by"), text_or_empty(row, "requested_tests")};
}

StoredVisitTestParameter stored_visit_test_parameter_from_row(const db::Row& row) {
    return {text_or_empty(row, "id"),     text_or_empty(row, "field_type"),
            text_or_empty(row, "name"),   text_or_empty(row, "unit"),
            text_or_empty(row, "normal"), text_or_empty(row, "choices"),
            text_or_empty(row, "value")};
}

RowVisit row_visit_from_row(const db::Row& row) {
    return {text_or_empty(row, "id"),
            row.int32("price"),
            text_or_empty(row, "note"),
            text_or_empty(row, "tests_names"),
            text_or_empty(row, "datetime"),
            row.boolean("sent_to_doctor"),
            text_or_empty(row, "requested_by"),
            text_or_empty(row, "patient_id"),
            text_or_empty(row, "patient_name"),
            text_or_empty(row, "patient_gender"),
            text_or_empty(row, "patient_birth_date"),
            text_or_empty(row, "patient_phone_number")};
}

ReplyVisitTestParameter visit_test_parameter_from_row(const StoredVisitTestParameter& row) {
    ReplyVisitTestParameter out{row.id, row.field_type, row.name, row.unit, {}, {}, row.value};
    out.choices = texts_from_json(row.choices, "a stored parameter copy's choices");
    // `texts_from_json` reports its own failure with the given context, while a `Refusal` from
    // `range_from_json` is caught below and turned into a failure carrying its reason.
    try {
        out.normal = range_from_json(row.normal);
    } catch (const Refusal& refused) {
        fail(std::string("a stored parameter copy's normal range does not read: ") +
             refused.what());
    }
    return out;
}

ListVisit list_visit_from_row(RowVisit row) {
    // A visit without tests has no names: "[]", or no text at all when the column is NULL.
    std::vector<std::string> names;
    if (!row.tests_names.empty()) names = texts_from_json(row.tests_names, "a visit's test names");
    // The fields are moved out of the row this function owns, so none of the texts is copied a
    // second time.
    return {std::move(row.id),
            row.price,
            std::move(row.note),
            std::move(names),
            std::move(row.datetime),
            row.sent_to_doctor,
            std::move(row.requested_by),
            std::move(row.patient_id),
            std::move(row.patient_name),
            std::move(row.patient_gender),
            std::move(row.patient_birth_date),
            std::move(row.patient_phone_number)};
}

}  // namespace oru
