#include "atoms/patients/services.hpp"

#include <chrono>
#include <cstdio>

#include "atoms/base/services.hpp"
#include "utils/helpers/datetime.hpp"
#include "utils/helpers/db.hpp"
#include "utils/panic.hpp"

namespace oru {

namespace {

namespace chr = std::chrono;

constexpr std::string_view kRetrieve = R"(
        SELECT
            *
        FROM
            "patients"
        WHERE
            "id" = ?;
        )";

// The list statement is these two pieces around the sort order, which stands alone on its
// line; one text per accepted order, so the order never comes from the call itself. Patients
// of the same name follow in the order they were registered (`rowid`), as a sort over the
// table gave them, whichever index serves the name order.
constexpr std::string_view kListHead = R"(
        SELECT
            *
        FROM
            "patients"
        WHERE
            ("name" LIKE ? ESCAPE '\'
            OR "phone_number" LIKE ? ESCAPE '\')
            AND "is_deleted" = FALSE
        ORDER BY
)";
constexpr std::string_view kListTail = R"(        LIMIT ?, ?;
        )";

constexpr Clause kListCount{
    R"(WHERE ("name" LIKE ? ESCAPE '\' OR "phone_number" LIKE ? ESCAPE '\') AND "is_deleted" = FALSE)"};
// With no search text the name's pattern is "%%", which every name (never NULL) matches: the
// total is that of the patients not deleted, counted without matching any pattern.
constexpr Clause kListCountAll{R"(WHERE "is_deleted" = FALSE)"};

// ON CONFLICT: a registration that loses a race for a new id (a doctor's request delivered
// twice) writes nothing instead of failing; CHECK violations still fail.
constexpr std::string_view kInsert = R"(
        INSERT INTO "patients"
            ("id", "name", "gender", "birth_date", "address", "phone_number", "marital_status", "job", "blood_type", "is_smoker", "is_alcoholic", "created_at")
        VALUES
            (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)
        ON CONFLICT("id") DO NOTHING;
        )";

constexpr std::string_view kUpdate = R"(
        UPDATE
            "patients"
        SET
            "name" = ?,
            "gender" = ?,
            "birth_date" = ?,
            "address" = ?,
            "phone_number" = ?,
            "marital_status" = ?,
            "job" = ?,
            "blood_type" = ?,
            "is_smoker" = ?,
            "is_alcoholic" = ?
        WHERE
            "id" = ?;
        )";

constexpr std::string_view kDelete = R"(
        UPDATE
            "patients"
        SET
            "is_deleted" = TRUE
        WHERE
            "id" = ?;
        )";

// Both bounds inclusive, compared as texts.
constexpr Clause kCreatedBetween{R"(WHERE "created_at" BETWEEN ? AND ?)"};

constexpr auto kRollingWindow = chr::seconds(2'592'000);  // 30 days of 24 hours
constexpr std::uint8_t kDailyDays = 30;

const std::string& list_statement(PatientsSortBy sort_by) {
    static const auto statements = [] {
        std::array<std::string, kPatientsSortOrders.size()> out;
        for (std::size_t i = 0; i < out.size(); ++i) {
            out[i] = std::string(kListHead) + "            " + std::string(kPatientsSortOrders[i]) +
                     ", rowid\n" + std::string(kListTail);
        }
        return out;
    }();
    return statements[sort_by.index];
}

std::string stored_birth_date(const std::string& given) {
    auto stored = parse_date(given);
    // The text itself stays out of the message: failures are logged.
    if (!stored) fail("the birth date is not an RFC 3339 date-time");
    return *std::move(stored);
}

// An instant as RFC 3339 in UTC with "+00:00", with a fraction only when it has one: three,
// six or nine digits, the fewest that show it exactly. A stored creation time (whole seconds)
// then compares as text exactly as the instants compare.
std::string window_bound(chr::system_clock::time_point at) {
    const auto ns = chr::time_point_cast<chr::nanoseconds>(at);
    const auto second = chr::floor<chr::seconds>(ns);
    const auto day = chr::floor<chr::days>(second);
    const chr::year_month_day ymd{day};
    const chr::hh_mm_ss hms{second - day};
    const auto fraction = (ns - second).count();

    char text[48];
    int n = std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d",
                          static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                          static_cast<unsigned>(ymd.day()), static_cast<int>(hms.hours().count()),
                          static_cast<int>(hms.minutes().count()),
                          static_cast<int>(hms.seconds().count()));
    std::string out(text, static_cast<std::size_t>(n));
    if (fraction != 0) {
        if (fraction % 1'000'000 == 0) {
            n = std::snprintf(text, sizeof text, ".%03lld",
                              static_cast<long long>(fraction / 1'000'000));
        } else if (fraction % 1'000 == 0) {
            n = std::snprintf(text, sizeof text, ".%06lld",
                              static_cast<long long>(fraction / 1'000));
        } else {
            n = std::snprintf(text, sizeof text, ".%09lld", static_cast<long long>(fraction));
        }
        out.append(text, static_cast<std::size_t>(n));
    }
    out += "+00:00";
    return out;
}

}  // namespace

std::optional<Patient> retrieve_patient(db::Pool& pool, std::string_view id) {
    return pool.fetch_optional<Patient>(kRetrieve, db::params(id), patient_from_row);
}

std::optional<Patient> retrieve_patient(db::Connection& conn, std::string_view id) {
    return conn.fetch_optional<Patient>(kRetrieve, db::params(id), patient_from_row);
}

PatientsPage list_patients(db::Pool& pool, const std::string& search, PatientsSortBy sort_by,
                           std::int32_t page) {
    const std::string literal = db::like_literal(search);
    const std::string name_pattern = "%" + literal + "%";
    const std::string phone_pattern = literal + "%";
    PatientsPage out;
    out.rows = pool.fetch_all<Patient>(
        list_statement(sort_by),
        db::params(name_pattern, phone_pattern, page_offset(page), kPageRows), patient_from_row);
    out.total = search.empty() ? count_rows(pool, Table::patients, kListCountAll)
                               : count_rows(pool, Table::patients, kListCount,
                                            db::params(name_pattern, phone_pattern));
    return out;
}

void create_patient(db::Pool& pool, const PatientsCreateOrUpdate& patient) {
    if (retrieve_patient(pool, patient.id)) return;
    auto values =
        db::params(patient.id, patient.name, patient.gender, stored_birth_date(patient.birth_date),
                   patient.address, patient.phone_number, patient.marital_status, patient.job,
                   patient.blood_type, patient.is_smoker, patient.is_alcoholic);
    values.push_back(db::to_value(now_rfc3339()));
    pool.execute(kInsert, values);
}

void update_patient(db::Pool& pool, const PatientsCreateOrUpdate& patient) {
    pool.execute(
        kUpdate,
        db::params(patient.name, patient.gender, stored_birth_date(patient.birth_date),
                   patient.address, patient.phone_number, patient.marital_status, patient.job,
                   patient.blood_type, patient.is_smoker, patient.is_alcoholic, patient.id));
}

void delete_patient(db::Pool& pool, const std::string& id) {
    pool.execute(kDelete, db::params(id));
}

PatientsStatistics count_patients_statistics(db::Pool& pool) {
    const auto now = clock::now();
    PatientsStatistics out;
    out.all_patients = count_rows(pool, Table::patients);
    out.this_month_patients =
        count_rows(pool, Table::patients, kCreatedBetween,
                   db::params(window_bound(now - kRollingWindow), window_bound(now)));
    for (auto& day : date_ranges(kDailyDays)) {
        const auto count =
            count_rows(pool, Table::patients, kCreatedBetween, db::params(day.start, day.end));
        out.daily_patients.push_back({std::move(day.start), count});
    }
    return out;
}

}  // namespace oru
