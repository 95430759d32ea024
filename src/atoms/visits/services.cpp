#include "atoms/visits/services.hpp"

#include <cstdio>
#include <optional>
#include <source_location>
#include <string_view>

#include "atoms/catalogue/services.hpp"
#include "atoms/catalogue/utils.hpp"
#include "atoms/patients/services.hpp"
#include "atoms/visits/utils.hpp"
#include "utils/helpers/datetime.hpp"
#include "utils/helpers/db.hpp"
#include "utils/helpers/uuid.hpp"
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
void report_dropped(const db::Error& error, std::source_location where) {
    std::string line = "[";
    line += source_path(where);
    line += ':' + std::to_string(where.line()) + ':' + std::to_string(where.column()) + "] e = ";
    line += "Database(\n    Error {\n        code: " + std::to_string(error.code()) +
            ",\n        message: " + quote_debug(error.what()) + ",\n    },\n)";
    line += '\n';
    std::fputs(line.c_str(), stderr);
}

// --- a write the database refuses ---------------------------------------------------------

// Runs one write on `conn`. SQLite refusing the row for its identity (an id already stored, an
// unknown patient, visit or test: `db::refused_identity`) skips it on purpose: false, nothing
// stored, and the diagnostic line naming `where` on standard error. Every other failure of the
// write is thrown, as the failure of its command. A write skipped without a word is
// `execute_unless_refused`.
bool write_unless_refused(db::Connection& conn, std::string_view sql,
                          const std::vector<db::Value>& values,
                          std::source_location where = std::source_location::current()) {
    try {
        conn.execute(sql, values, where);
        return true;
    } catch (const db::Error& error) {
        if (!db::refused_identity(error.code())) throw;
        report_dropped(error, where);
    }
    return false;
}

// --- reading one visit's tests -------------------------------------------------------------

// On the caller's connection: one hand-out from the pool for the whole read, rather than one
// for each statement (each costs a liveness test and two trips through the pool's lock).
std::vector<VisitTest> read_visit_tests(db::Connection& conn, const std::string& visit_id,
                                        std::string_view tests_sql,
                                        std::string_view parameters_sql) {
    const auto cores =
        conn.fetch_all<TestCore>(tests_sql, db::params(visit_id), test_core_from_row);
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

}  // namespace

// --- writing --------------------------------------------------------------------------------

bool create_visit(db::Pool& pool, const std::string& id, const std::string& patient_id,
                  const std::string& requested_by,
                  const std::vector<std::string>& requested_tests) {
    const std::string now = now_rfc3339();
    const std::string requested = texts_to_json(requested_tests);
    return write_unless_refused(
        *pool.acquire(), kInsertVisit,
        db::params(id, patient_id, requested_by, now, std::string(), requested));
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
    // An unknown visit is refused by the foreign key and skipped; any other failure is thrown.
    // Leaving the scope either way rolls everything back.
    if (!conn->execute_unless_refused(kInsertVisitTest,
                                      db::params(visit_test_id, visit_id, test_id, test->price))) {
        return false;
    }
    for (const auto& parameter : test->parameters) {
        conn->execute(kInsertParameterCopy,
                      db::params(new_uuid_v4(), visit_test_id, parameter.field_type, parameter.name,
                                 parameter.unit, range_to_json(parameter.normal),
                                 texts_to_json(parameter.choices), std::string()));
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
