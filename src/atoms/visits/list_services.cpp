// The visit list: its statements, the choice of the side each is read along, and the list.
#include <algorithm>
#include <optional>
#include <string_view>

#include "atoms/base/services.hpp"
#include "atoms/visits/services.hpp"
#include "atoms/visits/utils.hpp"
#include "utils/helpers/db.hpp"
#include "utils/panic.hpp"

namespace oru {

namespace {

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

constexpr std::string_view kListCondition = "\"status\" = ?1 AND p.name LIKE ?2 ESCAPE '\\' ";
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
               "            p.name LIKE ?2 ESCAPE '\\'\n"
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
            ? "(SELECT COUNT(*) AS \"sampled\", IFNULL(SUM(\"name\" LIKE ?2 ESCAPE '\\'), 0) AS "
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

VisitsPage list_visits(db::Pool& pool, std::int32_t page, const VisitsFilter& filter) {
    using namespace visits_list_sql;
    const bool period = filter.duration.has_value();
    auto values = db::params(filter.status, "%" + db::like_literal(filter.search) + "%");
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

}  // namespace oru
