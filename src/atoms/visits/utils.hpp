// Turning stored visit rows into records.
#pragma once

#include "atoms/visits/models.hpp"

namespace oru {

namespace db {
class Row;
}

// Row readers: columns by name, extra columns ignored. A text column holding NULL reads as the
// empty text; a missing column or a value of another storage type fails the statement.
VisitRow visit_row_from_row(const db::Row& row);
StoredVisitTestParameter stored_visit_test_parameter_from_row(const db::Row& row);
RowVisit row_visit_from_row(const db::Row& row);  // tests_names: a JSON array text

// The reply form of a stored parameter copy. The choices are read before the range, so a row
// with both texts bad fails on its choices. A text that does not read is a failure (`Failure`)
// that ends the calling command's task.
ReplyVisitTestParameter visit_test_parameter_from_row(const StoredVisitTestParameter& row);

// The list row with its test names as a list. A names text that is not a JSON array of
// texts is a failure.
ListVisit list_visit_from_row(RowVisit row);

}  // namespace oru
