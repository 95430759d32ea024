// The visits family's services: the SQL that opens visits, adds and removes their tests with
// the per-visit parameter copies, stores results, prices, notes and the closing, and reads
// visits back whole.
//
// Every statement runs on a connection of `pool` by itself, except the inserts of one test
// addition, which share one transaction. Failures are thrown (`db::Error`, `db::PoolTimedOut`,
// `Failure`) unless a function says it drops them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "atoms/visits/models.hpp"
#include "utils/types.hpp"

namespace oru {

namespace db {
class Pool;
}

// --- writing ----------------------------------------------------------------------------

// Opens a visit (status "Checking", price 0, empty note, stamped now) for the patient. The
// patient is not looked up: the foreign key refuses an unknown one. An insert refused for its
// identity (a taken id, an unknown patient) stores nothing and is dropped after one diagnostic
// line on standard error; false then. Any other failure (a busy, full or read-only database,
// no free connection) is thrown.
bool create_visit(db::Pool& pool, const std::string& id, const std::string& patient_id,
                  const std::string& requested_by, const std::vector<std::string>& requested_tests);

// Adds catalogue test `test_id` to the visit: one visit test with the catalogue's current
// price and a copy of each of its parameters, committed together or not at all. The test is
// read before a connection is taken for the transaction, so an addition never holds one
// connection while it waits for another.
//
// False, with nothing stored, when no test has the id or the visit is unknown (the foreign key
// refuses it). Every other failure (of the lookup, of an insert, of the transaction) is
// thrown, with nothing stored.
bool add_visit_test(db::Pool& pool, const std::string& visit_id, const std::string& test_id);

// Each runs its one statement and throws when it fails; an id that names no row changes
// nothing and is no failure.
void delete_visit_test(db::Pool& pool, const std::string& visit_test_id);  // cascades copies
void set_parameter_value(db::Pool& pool, const std::string& visit_test_parameter_id,
                         const std::string& value);
void set_parameter_normal(db::Pool& pool, const std::string& visit_test_parameter_id,
                          const Range& normal);
void set_visit_price(db::Pool& pool, const std::string& id, std::int32_t price);
void set_visit_note(db::Pool& pool, const std::string& id, const std::string& note);
void close_visit(db::Pool& pool, const std::string& id);  // status "Done", whatever it was

// --- reading ----------------------------------------------------------------------------

// The visit with its tests (in the order they were added, each with its parameter copies in
// the order they were copied), its requested test names and its patient (also a deleted one).
// `AppError` with an empty message when no visit has the id or its patient row is missing.
// A stored choices, range or requested-tests text that does not read is thrown.
using VisitLookup = std::variant<VisitFull, AppError>;
VisitLookup retrieve_visit(db::Pool& pool, const std::string& id);

// Every visit of the patient in the order they were opened, read as `retrieve_visit` reads
// one, with `patient` left empty. An unknown patient has no visits.
std::vector<VisitFull> list_patient_visits(db::Pool& pool, const std::string& patient_id);

// --- lists and figures --------------------------------------------------------------------

// One page (20 rows, numbered from 1; 0 or below gives the first page's rows) of the visits
// with the filter's status whose patient's name contains `search` (literally, "%" and "_"
// included; ASCII letters match whatever their case) and, when the filter has a period,
// whose opening time lies in it (both bounds included; an absent bound compares as the empty
// text). Visits of deleted patients are listed. `total` counts every matching visit.
struct VisitsPage {
    std::vector<ListVisit> rows;
    std::int32_t total = 0;
};
VisitsPage list_visits(db::Pool& pool, std::int32_t page, const VisitsFilter& filter);

// The statements behind `list_visits`, open to the tests that hold each form against the list
// statement it replaces. Each takes the same values: the status, the name pattern ("%" search
// "%") and, with a period, its two bounds.
namespace visits_list_sql {

// Where the join starts: at the visits of the status and period, looking up each one's patient,
// or at the patients whose name matches, looking up each one's visits. Both give the same rows
// in the same order.
enum class Side { from_visits, from_patients };

// What the first statement reads: how many visits of the status lie in the period (stopping at
// a cap), how many patients were sampled and how many of them match, and the highest patient
// row id (about the number of patients).
struct Figures {
    std::int64_t visits = 0;
    std::int64_t sampled = 0;
    std::int64_t matches = 0;
    std::int64_t patients = 0;
};

// The first statement: one row of the figures. Without `sample_names` (no search: every name
// matches) the sample is taken as all matching.
std::string figures_statement(bool period, bool sample_names);
// The total alone ("count"), counted along one side.
std::string count_statement(Side side, bool period);
// One page, read along `side`: rows `offset` + 1 to `offset` + 20 in `order` (a whitelisted sort
// order), ties by id; each row carries the total ("total_items"), counted along `counted` when
// the page is read from the visits.
std::string page_statement(Side side, Side counted, bool period, std::string_view order,
                           std::int64_t offset);
// The side that reads less for the page at `offset`, and for the total, judged from the figures.
Side page_side(const Figures& figures, std::int64_t offset);
Side count_side(const Figures& figures);

}  // namespace visits_list_sql

// The visits opened on each of the 7 whole UTC days before today, oldest first. Both bounds
// of a day are included, so a visit stamped exactly at midnight counts on both sides of it.
VisitsStatistics count_daily_visits(db::Pool& pool);

// One answer per query, in order. A period with an absent bound holds nothing. A total that
// does not fit the answer's unsigned 32-bit members is a failure, never a wrapped number.
std::vector<FinanceResponse> query_finance(db::Pool& pool,
                                           const std::vector<FinanceQuery>& queries);

}  // namespace oru
