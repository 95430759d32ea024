#include "atoms/visits/services.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <source_location>
#include <string_view>

#include "atoms/base/services.hpp"
#include "atoms/patients/services.hpp"
#include "atoms/tests/services.hpp"
#include "atoms/visits/utils.hpp"
#include "utils/helpers/datetime.hpp"
#include "utils/helpers/db.hpp"
#include "utils/helpers/fns.hpp"
#include "utils/panic.hpp"

namespace oru {

namespace {

// --- statements ---------------------------------------------------------------------------
// Kept byte for byte as the visits have always been read and written (line breaks and the
// blanks that end each text), so that the statement cache and the logs see the same texts;
// except where a comment tells how a statement was reshaped for speed or given an explicit
// order: those give the same rows, values and order as before.

constexpr std::string_view kInsertVisit =
    "\n"
    "        INSERT INTO \"visits\"\n"
    "            (\"id\", \"patient_id\", \"requested_by\", \"datetime\", \"note\", "
    "\"requested_tests\")\n"
    "        VALUES\n"
    "            (?, ?, ?, ?, ?, ?);\n"
    "        ";
static_assert(kInsertVisit.size() == 173);

constexpr std::string_view kInsertVisitTest =
    "\n"
    "        INSERT INTO \"visits_tests\"\n"
    "            (\"id\", \"visit_id\", \"test_id\", \"price\")\n"
    "        VALUES\n"
    "            (?, ?, ?, ?);\n"
    "\n"
    "        ";
static_assert(kInsertVisitTest.size() == 137);

constexpr std::string_view kInsertParameterCopy =
    "\n"
    "            INSERT INTO \"visits_tests_parameters\"\n"
    "                (\"id\", \"visit_test_id\", \"field_type\", \"name\", \"unit\", \"normal\", "
    "\"choices\", \"value\")\n"
    "            VALUES\n"
    "                (?, ?, ?, ?, ?, ?, ?, ?);\n"
    "            ";
static_assert(kInsertParameterCopy.size() == 224);

constexpr std::string_view kDeleteVisitTest = "DELETE FROM \"visits_tests\" WHERE \"id\" = ?;";
static_assert(kDeleteVisitTest.size() == 42);

constexpr std::string_view kSetParameterValue =
    "\n"
    "        UPDATE\n"
    "            \"visits_tests_parameters\"\n"
    "        SET\n"
    "            \"value\" = ?\n"
    "        WHERE\n"
    "            id = ?;\n"
    "        ";
static_assert(kSetParameterValue.size() == 132);

constexpr std::string_view kSetParameterNormal =
    "\n"
    "        UPDATE\n"
    "            \"visits_tests_parameters\"\n"
    "        SET\n"
    "            \"normal\" = ?\n"
    "        WHERE\n"
    "            id = ?;\n"
    "        ";
static_assert(kSetParameterNormal.size() == 133);

constexpr std::string_view kSetVisitPrice =
    "\n"
    "        UPDATE\n"
    "            \"visits\"\n"
    "        SET\n"
    "            \"price\" = ?\n"
    "        WHERE\n"
    "            \"id\" = ?;\n"
    "    ";
static_assert(kSetVisitPrice.size() == 113);

constexpr std::string_view kSetVisitNote =
    "\n"
    "        UPDATE\n"
    "            \"visits\"\n"
    "        SET\n"
    "            \"note\" = ?\n"
    "        WHERE\n"
    "            \"id\" = ?;\n"
    "    ";
static_assert(kSetVisitNote.size() == 112);

constexpr std::string_view kCloseVisit =
    "\n"
    "        UPDATE\n"
    "            \"visits\"\n"
    "        SET\n"
    "            \"status\" = 'Done'\n"
    "        WHERE\n"
    "            \"id\" = ?;\n"
    "        ";
static_assert(kCloseVisit.size() == 123);

constexpr std::string_view kRetrieveVisit =
    "\n"
    "        SELECT\n"
    "            *\n"
    "        FROM\n"
    "            \"visits\"\n"
    "        WHERE\n"
    "            \"id\" = ?;\n"
    "    ";

// The reads of a visit's tests, of their parameter copies and of a patient's visits give the
// rows in the order they were stored (`rowid`): tests in the order they were added, copies in
// the catalogue's order, visits in the order they were opened, whichever index finds them.
constexpr std::string_view kRetrieveVisitTests =
    "\n"
    "        SELECT\n"
    "            vt.id,\n"
    "            vt.price,\n"
    "            t.name\n"
    "        FROM\n"
    "            \"visits_tests\" AS \"vt\"\n"
    "            INNER JOIN \"tests\" AS \"t\" ON t.id = vt.test_id\n"
    "        WHERE\n"
    "            \"visit_id\" = ?\n"
    "        ORDER BY\n"
    "            vt.rowid;    \n"
    "        ";

constexpr std::string_view kRetrieveParameterCopies =
    "\n"
    "            SELECT\n"
    "                *\n"
    "            FROM\n"
    "                \"visits_tests_parameters\"\n"
    "            WHERE\n"
    "                \"visit_test_id\" = ?\n"
    "            ORDER BY\n"
    "                rowid;\n"
    "            ";

constexpr std::string_view kPatientVisits =
    "\n"
    "        SELECT\n"
    "            *\n"
    "        FROM\n"
    "            \"visits\"\n"
    "        WHERE\n"
    "            \"patient_id\" = ?\n"
    "        ORDER BY\n"
    "            rowid;\n"
    "    ";

constexpr std::string_view kPatientVisitTests =
    "\n"
    "            SELECT\n"
    "                vt.id,\n"
    "                vt.price,\n"
    "                t.name\n"
    "            FROM\n"
    "                \"visits_tests\" AS \"vt\"\n"
    "                INNER JOIN \"tests\" AS \"t\" ON t.id = vt.test_id\n"
    "            WHERE\n"
    "                \"visit_id\" = ?\n"
    "            ORDER BY\n"
    "                vt.rowid;    \n"
    "            ";

constexpr std::string_view kPatientParameterCopies =
    "\n"
    "                SELECT\n"
    "                    *\n"
    "                FROM\n"
    "                    \"visits_tests_parameters\"\n"
    "                WHERE\n"
    "                    \"visit_test_id\" = ?\n"
    "                ORDER BY\n"
    "                    rowid;\n"
    "                ";

// --- the visit list ------------------------------------------------------------------------
//
// A visit is listed when it has the status (and lies in the period) and its patient row exists
// with a name that matches. Which side to start from decides the cost: from the visits of the
// period, each visit's patient is looked up; from the patients whose name matches, each one's
// visits are looked up. Over a long period with a rare name the first reads a million visits
// for a few hundred rows, over a short period with no search the second reads every patient
// for a few thousand. So the call runs two statements:
//  1. the figures: how many visits the period holds (up to a cap), how many of a sample of the
//     patients match the name, about how many patients there are;
//  2. the page along the side the figures show to be cheaper for it, with the total, counted
//     along the side cheaper for that (a page past the last row has no row to carry it: the
//     total is then counted by a third statement).
// Both sides list the same visits: each visit joins at most one patient (`p.id` is the key), so
// a plain count is the count of distinct visits. Both give them in the same order: the sort
// order and then `id`, which is the order in which the index on ("status", "datetime", "id")
// hands visits of equal time over, as the list always gave them. The page is cut on the visits'
// row ids first; only its rows are then read whole, with their test names.
//
// The parameters are numbered, so that every statement takes the same values: ?1 the status,
// ?2 the name pattern, ?3 and ?4 the bounds of the period when there is one.

constexpr std::string_view kListCondition = "\"status\" = ?1 AND p.name LIKE ?2 ";
constexpr std::string_view kListPeriod = "AND \"datetime\" BETWEEN ?3 AND ?4";

// From the visits to their patients. Every stored name compares at or above the empty text
// (the column is NOT NULL with text affinity: it holds texts, or blobs, which sort after every
// text), so the bound on the name changes no row; it makes the lookup read the index on
// ("id", "name") alone instead of the key's index and then the patient's row.
constexpr std::string_view kVisitsToPatients =
    "\"visits\" AS \"v\"\n"
    "            CROSS JOIN \"patients\" AS \"p\" ON p.id = v.patient_id AND p.name >= ''";
// From the patients, in the order of the index on ("id", "name"), to their visits.
constexpr std::string_view kPatientsToVisits =
    "\"patients\" AS \"p\"\n"
    "            CROSS JOIN \"visits\" AS \"v\" ON v.patient_id = p.id";

// The figures' caps: visits counted in the period before it counts as long, and patients
// sampled (in the order of their random ids) to guess how many match the name.
constexpr std::int64_t kCountedVisitsCap = 40000;
constexpr std::int64_t kSampledPatients = 2000;

// Rough costs on this program's own connections, in hundredths of a microsecond: looking a
// visit's patient up (pages of visits in time order); the same for a visit of the period with
// the period's visits first sorted by patient (the count); testing one patient's name; looking
// up one matching patient's visits.
constexpr std::int64_t kVisitLookupCost = 250;
constexpr std::int64_t kGroupedVisitCost = 250;
constexpr std::int64_t kNameTestCost = 15;
constexpr std::int64_t kPatientVisitsCost = 400;

std::string list_period(bool period) {
    return period ? std::string(kListPeriod) : std::string();
}

}  // namespace

namespace visits_list_sql {

std::string count_statement(Side side, bool period) {
    if (side == Side::from_visits) {
        // The period's visits counted per patient, so that each patient is looked up once and
        // in key order.
        return "\n"
               "        SELECT\n"
               "            IFNULL(SUM(g.\"n\"), 0) AS \"count\"\n"
               "        FROM\n"
               "            (SELECT v.patient_id, COUNT(*) AS \"n\" FROM \"visits\" AS \"v\"\n"
               "                WHERE \"status\" = ?1 " +
               list_period(period) +
               "\n"
               "                GROUP BY v.patient_id) AS \"g\"\n"
               "            CROSS JOIN \"patients\" AS \"p\" ON p.id = g.patient_id AND p.name >= "
               "''\n"
               "        WHERE\n"
               "            p.name LIKE ?2\n"
               "        ";
    }
    return "\n"
           "        SELECT\n"
           "            COUNT(*) AS \"count\"\n"
           "        FROM\n"
           "            " +
           std::string(kPatientsToVisits) +
           "\n"
           "        WHERE\n"
           "            " +
           std::string(kListCondition) + list_period(period) + "\n        ";
}

std::string figures_statement(bool period, bool sample_names) {
    // Without a search every name matches: nothing to sample. The pattern is still named, as
    // every statement of the list takes the same values.
    const std::string sample =
        sample_names
            ? "(SELECT COUNT(*) AS \"sampled\", IFNULL(SUM(\"name\" LIKE ?2), 0) AS "
              "\"matches\"\n"
              "                FROM (SELECT \"name\" FROM \"patients\" ORDER BY \"id\" LIMIT " +
                  std::to_string(kSampledPatients) + "))"
            : "(SELECT 1 AS \"sampled\", 1 AS \"matches\", ?2 AS \"pattern\")";
    return "\n"
           "        SELECT\n"
           "            (SELECT COUNT(*) FROM (SELECT 1 FROM \"visits\" WHERE \"status\" = ?1 " +
           list_period(period) + " LIMIT " + std::to_string(kCountedVisitsCap) +
           ")) AS \"visits\",\n"
           "            s.\"sampled\",\n"
           "            s.\"matches\",\n"
           "            IFNULL((SELECT MAX(rowid) FROM \"patients\"), 0) AS \"patients\"\n"
           "        FROM\n"
           "            " +
           sample + " AS \"s\";\n        ";
}

std::string page_statement(Side side, Side counted, bool period, std::string_view order,
                           std::int64_t offset) {
    const std::string sort = std::string(order) + ", v.\"id\"";
    // From the patients every matching visit is read before the page is cut, so the cut counts
    // them as it goes; from the visits the reading stops at the page's end, so the total is
    // counted by a subquery of its own (run once, whatever the number of rows).
    const bool from_visits = side == Side::from_visits;
    const std::string total = from_visits ? "(" + count_statement(counted, period) + ")"
                                          : std::string("cut.\"total_items\"");
    return "\n"
           "        SELECT\n"
           "            v.*,\n"
           "            p.id AS \"patient_id\",\n"
           "            p.name AS \"patient_name\",\n"
           "            p.birth_date AS \"patient_birth_date\",\n"
           "            p.gender AS \"patient_gender\",\n"
           "            p.phone_number AS \"patient_phone_number\",\n"
           "            (SELECT json_group_array(t.name) FILTER (WHERE t.name IS NOT NULL)\n"
           "                FROM \"visits_tests\" AS vt\n"
           "                LEFT JOIN \"tests\" AS t ON t.id = vt.test_id\n"
           "                WHERE vt.visit_id = v.id) AS \"tests_names\",\n"
           "            " +
           total +
           " AS \"total_items\"\n"
           "        FROM\n"
           "            (SELECT v.rowid AS \"visit_rowid\"" +
           (from_visits ? "" : ", COUNT(*) OVER () AS \"total_items\"") +
           "\n"
           "                FROM " +
           std::string(from_visits ? kVisitsToPatients : kPatientsToVisits) +
           "\n"
           "                WHERE " +
           std::string(kListCondition) + list_period(period) +
           "\n"
           "                ORDER BY " +
           sort + "\n                LIMIT " + std::to_string(offset) + ", " +
           std::to_string(kPageRows) +
           ") AS \"cut\"\n"
           "            CROSS JOIN \"visits\" AS \"v\" ON v.rowid = cut.visit_rowid\n"
           "            CROSS JOIN \"patients\" AS \"p\" ON p.id = v.patient_id\n"
           "        ORDER BY \n"
           "            " +
           sort + ";\n        ";
}

namespace {

double sampled_share(const Figures& figures) {
    return std::max(static_cast<double>(figures.matches), 0.5) /
           static_cast<double>(std::max<std::int64_t>(figures.sampled, 1));
}

// Reading every matching patient's visits.
double from_patients_cost(const Figures& figures) {
    return static_cast<double>(figures.patients) *
           (static_cast<double>(kNameTestCost) +
            static_cast<double>(kPatientVisitsCost) * sampled_share(figures));
}

}  // namespace

Side page_side(const Figures& figures, std::int64_t offset) {
    const double share = sampled_share(figures);
    const double wanted = static_cast<double>(std::max<std::int64_t>(offset, 0) + kPageRows);
    // The visits read in time order until the page is full: all of a period counted to its
    // end at most, and as many as the sample's share of matching names suggests.
    double read = wanted / share;
    if (figures.visits < kCountedVisitsCap)
        read = std::min(read, static_cast<double>(figures.visits));
    return static_cast<double>(kVisitLookupCost) * read <= from_patients_cost(figures)
               ? Side::from_visits
               : Side::from_patients;
}

Side count_side(const Figures& figures) {
    // A period counted to its end is counted from its visits when that reads less; a longer
    // one is always counted from the patients, which costs at most one look-up per patient.
    const bool short_period = figures.visits < kCountedVisitsCap;
    return short_period && static_cast<double>(kGroupedVisitCost * figures.visits) <=
                               from_patients_cost(figures)
               ? Side::from_visits
               : Side::from_patients;
}

}  // namespace visits_list_sql

namespace {

// The bounds of a day are bound, never pasted into the text.
constexpr Clause kOpenedWithin{"WHERE \"datetime\" BETWEEN ? AND ?;"};

constexpr std::string_view kFinanceTotals =
    "\n"
    "        SELECT\n"
    "            COUNT(*) AS 'visits_count',\n"
    "            SUM(\"price\") AS 'amount'\n"
    "        FROM\n"
    "            \"visits\"\n"
    "        WHERE\n"
    "            \"datetime\" BETWEEN ? AND ?\n"
    "        ";

constexpr Clause kRegisteredWithin{"WHERE \"created_at\" BETWEEN ? AND ?"};

// --- the diagnostic line of a dropped insert -------------------------------------------------

// The path from "src/" on, whatever folder the build ran in.
std::string_view source_path(const std::source_location& where) {
    std::string_view file = where.file_name();
    const auto at = file.rfind("src/");
    return at == std::string_view::npos ? file : file.substr(at);
}

// "[src/…/services.cpp:line:column] e = " and the error laid out over several lines, in one
// write so that lines of concurrent calls do not interleave. The error's text names columns
// and constraints, never the values bound.
void report_dropped(const Failure& error, std::source_location where) {
    std::string line = "[";
    line += source_path(where);
    line += ':' + std::to_string(where.line()) + ':' + std::to_string(where.column()) + "] e = ";
    if (const auto* db_error = dynamic_cast<const db::Error*>(&error)) {
        line += "Database(\n    Error {\n        code: " + std::to_string(db_error->code()) +
                ",\n        message: " + quote_debug(db_error->what()) + ",\n    },\n)";
    } else {
        line += "Pool(\n    " + quote_debug(error.what()) + ",\n)";
    }
    line += '\n';
    std::fputs(line.c_str(), stderr);
}

// --- reading one visit's tests -------------------------------------------------------------

// On the caller's connection: one hand-out from the pool for the whole read, rather than one
// for each statement (each costs a liveness test and two trips through the pool's lock).
std::vector<VisitTest> read_visit_tests(db::Connection& conn, const std::string& visit_id,
                                        std::string_view tests_sql,
                                        std::string_view parameters_sql) {
    const auto cores =
        conn.fetch_all<TestCore>(tests_sql, db::params(visit_id), visit_test_core_from_row);
    std::vector<VisitTest> tests;
    tests.reserve(cores.size());
    for (const auto& core : cores) {
        const auto stored = conn.fetch_all<StoredVisitTestParameter>(
            parameters_sql, db::params(core.id), stored_visit_test_parameter_from_row);
        std::vector<ReplyVisitTestParameter> parameters;
        parameters.reserve(stored.size());
        for (const auto& row : stored) parameters.push_back(visit_test_parameter_from_row(row));
        tests.push_back({core.id, core.name, core.price, std::move(parameters)});
    }
    return tests;
}

VisitFull full_visit(VisitRow row, std::vector<VisitTest> tests, std::optional<Patient> patient) {
    auto requested = texts_from_json(row.requested_tests, "a visit's requested tests");
    return {std::move(row.id),   row.price,
            std::move(row.note), std::move(row.datetime),
            row.sent_to_doctor,  std::move(row.requested_by),
            std::move(tests),    std::move(requested),
            std::move(patient)};
}

// --- finance ------------------------------------------------------------------------------

struct FinanceTotals {
    std::uint32_t amount = 0;
    std::uint32_t visits_count = 0;
};

std::uint32_t fitting_u32(std::int64_t value, std::string_view what) {
    if (value < 0 || value > std::numeric_limits<std::uint32_t>::max()) {
        fail(std::string(what) + " does not fit an unsigned 32-bit figure");
    }
    return static_cast<std::uint32_t>(value);
}

// A NULL bound matches nothing: an open period has no visits and a sum of 0.
FinanceTotals finance_totals(db::Pool& pool, const Duration& period) {
    FinanceTotals totals;
    const bool found = pool.query_first(
        kFinanceTotals, db::params(period.from, period.to), [&](const db::Row& row) {
            totals.amount = fitting_u32(row.optional_integer("amount").value_or(0),
                                        "the sum of the visit prices");
            totals.visits_count = fitting_u32(row.integer("visits_count"), "the visit count");
        });
    if (!found) fail("the totals statement gave no row");
    return totals;
}

// A rise is measured against the earlier amount, a fall against the smaller, current one;
// a fall to 0 gives no figure.
std::optional<double> increase_of(std::uint32_t current, std::uint32_t compared) {
    if (compared == 0) return std::nullopt;
    const std::uint32_t distance = current >= compared ? current - compared : compared - current;
    const std::uint32_t smaller = current < compared ? current : compared;
    const double ratio = static_cast<double>(distance) / static_cast<double>(smaller);
    const double increase = ratio * (current >= compared ? 100.0 : -100.0);
    if (!std::isfinite(increase)) return std::nullopt;
    return increase;
}

}  // namespace

// --- writing --------------------------------------------------------------------------------

bool create_visit(db::Pool& pool, const std::string& id, const std::string& patient_id,
                  const std::string& requested_by,
                  const std::vector<std::string>& requested_tests) {
    const std::string now = now_rfc3339();
    const std::string requested = texts_to_json(requested_tests);
    try {
        pool.execute(kInsertVisit,
                     db::params(id, patient_id, requested_by, now, std::string(), requested));
        return true;
    } catch (const db::Error& error) {
        report_dropped(error, std::source_location::current());
    } catch (const db::PoolTimedOut& error) {
        report_dropped(error, std::source_location::current());
    }
    return false;
}

bool add_visit_test(db::Pool& pool, const std::string& visit_id, const std::string& test_id) {
    // The lookup comes first and on its own connection: a transaction that waited for a second
    // connection while holding one could starve the pool when many additions run together.
    const TestLookup found = retrieve_test(pool, test_id);
    const Test* test = std::get_if<Test>(&found);
    if (test == nullptr) return false;

    const std::string visit_test_id = new_uuid_v4();
    auto conn = pool.acquire();
    db::Transaction transaction(*conn);
    // A failed insert ends the addition; leaving the scope rolls everything back.
    try {
        conn->execute(kInsertVisitTest, db::params(visit_test_id, visit_id, test_id, test->price));
        for (const auto& parameter : test->parameters) {
            conn->execute(
                kInsertParameterCopy,
                db::params(new_uuid_v4(), visit_test_id, parameter.field_type, parameter.name,
                           parameter.unit, range_to_json(parameter.normal),
                           texts_to_json(parameter.choices), std::string()));
        }
    } catch (const db::Error&) {
        return false;
    }
    transaction.commit();
    return true;
}

void delete_visit_test(db::Pool& pool, const std::string& visit_test_id) {
    pool.execute(kDeleteVisitTest, db::params(visit_test_id));
}

void set_parameter_value(db::Pool& pool, const std::string& visit_test_parameter_id,
                         const std::string& value) {
    pool.execute(kSetParameterValue, db::params(value, visit_test_parameter_id));
}

void set_parameter_normal(db::Pool& pool, const std::string& visit_test_parameter_id,
                          const Range& normal) {
    pool.execute(kSetParameterNormal, db::params(range_to_json(normal), visit_test_parameter_id));
}

void set_visit_price(db::Pool& pool, const std::string& id, std::int32_t price) {
    pool.execute(kSetVisitPrice, db::params(price, id));
}

void set_visit_note(db::Pool& pool, const std::string& id, const std::string& note) {
    pool.execute(kSetVisitNote, db::params(note, id));
}

void close_visit(db::Pool& pool, const std::string& id) {
    pool.execute(kCloseVisit, db::params(id));
}

// --- reading --------------------------------------------------------------------------------

VisitLookup retrieve_visit(db::Pool& pool, const std::string& id) {
    // Every statement on one connection, taken once; nothing here waits on the pool again.
    auto conn = pool.acquire();
    auto row = conn->fetch_optional<VisitRow>(kRetrieveVisit, db::params(id), visit_row_from_row);
    if (!row) return AppError{};
    auto patient = retrieve_patient(*conn, row->patient_id);
    if (!patient) return AppError{};
    auto tests = read_visit_tests(*conn, row->id, kRetrieveVisitTests, kRetrieveParameterCopies);
    return full_visit(std::move(*row), std::move(tests), std::move(patient));
}

VisitsPage list_visits(db::Pool& pool, std::int32_t page, const VisitsFilter& filter) {
    using namespace visits_list_sql;
    const bool period = filter.duration.has_value();
    auto values = db::params(filter.status, "%" + filter.search + "%");
    if (period) {
        values.push_back(db::to_value(filter.duration->from.value_or(std::string())));
        values.push_back(db::to_value(filter.duration->to.value_or(std::string())));
    }

    std::optional<Figures> figures;
    pool.query_first(figures_statement(period, !filter.search.empty()), values,
                     [&](const db::Row& row) {
                         figures = Figures{row.integer("visits"), row.integer("sampled"),
                                           row.integer("matches"), row.integer("patients")};
                     });
    if (!figures) fail("the figures of the visit list gave no row");

    const std::int64_t offset = page_offset(page);
    const Side counted = count_side(*figures);
    std::vector<RowVisit> rows;
    std::optional<std::int32_t> total;
    pool.query(
        page_statement(page_side(*figures, offset), counted, period, filter.sort_by.text(), offset),
        values, [&](const db::Row& row) {
            rows.push_back(row_visit_from_row(row));
            total = row.int32("total_items");
        });
    // A page past the last row carries no total; a first page without rows means none match.
    if (!total)
        total = offset <= 0 ? 0 : fetch_count(pool, count_statement(counted, period), values);

    VisitsPage out;
    out.rows.reserve(rows.size());
    for (auto& row : rows) out.rows.push_back(list_visit_from_row(std::move(row)));
    out.total = *total;
    return out;
}

VisitsStatistics count_daily_visits(db::Pool& pool) {
    VisitsStatistics out;
    for (const auto& day : date_ranges(7)) {
        const std::int32_t opened =
            count_rows(pool, Table::visits, kOpenedWithin, db::params(day.start, day.end));
        out.daily_visits.push_back({day.start, opened});
    }
    return out;
}

std::vector<FinanceResponse> query_finance(db::Pool& pool,
                                           const std::vector<FinanceQuery>& queries) {
    std::vector<FinanceResponse> out;
    out.reserve(queries.size());
    for (const auto& query : queries) {
        const FinanceTotals current = finance_totals(pool, query.duration);
        const FinanceTotals compared = finance_totals(pool, query.compared_to);
        // An absent start with a set end matches nothing, like any open period.
        std::uint32_t new_patients = 0;
        if (query.duration.to) {
            new_patients =
                fitting_u32(count_rows(pool, Table::patients, kRegisteredWithin,
                                       db::params(query.duration.from, query.duration.to)),
                            "the patient count");
        }
        out.push_back({query.key, current.amount, increase_of(current.amount, compared.amount),
                       new_patients, current.visits_count});
    }
    return out;
}

std::vector<VisitFull> list_patient_visits(db::Pool& pool, const std::string& patient_id) {
    auto conn = pool.acquire();
    auto rows =
        conn->fetch_all<VisitRow>(kPatientVisits, db::params(patient_id), visit_row_from_row);
    std::vector<VisitFull> out;
    out.reserve(rows.size());
    for (auto& row : rows) {
        auto tests = read_visit_tests(*conn, row.id, kPatientVisitTests, kPatientParameterCopies);
        out.push_back(full_visit(std::move(row), std::move(tests), std::nullopt));
    }
    return out;
}

}  // namespace oru
