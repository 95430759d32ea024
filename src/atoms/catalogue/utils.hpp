// Turning stored rows of the test catalogue into records.
#pragma once

#include "atoms/catalogue/models.hpp"
#include "utils/helpers/db.hpp"

namespace oru {

// Row readers: columns by name; a missing column or a value of another type fails the fetch.
TestCore test_core_from_row(const db::Row& row);  // id, name, price
TestList test_list_from_row(const db::Row& row);  // + parameters_count, visits_count
RowTestParameter row_test_parameter_from_row(const db::Row& row);  // the six stored texts
Common common_from_row(const db::Row& row);                        // name, count

// The stored parameter in command form. `choices` is read before `normal`, so when both texts
// are bad the failure names the choices. A text that does not read is a failure (`Failure`)
// that ends the calling command's task.
CommandTestParameter test_parameter_from_row(const RowTestParameter& row);

}  // namespace oru
