// The list, count and statistics statements that were reshaped for speed give exactly what the
// statements they replace gave: the same rows with the same values in the same order, ties
// included. The replaced statements are kept here as they ran before and run on the same data,
// before the supporting indexes exist (as the program ran them) unless a case says otherwise;
// the commands then run with the indexes in place, as the start-up leaves the database. The
// former statements carry the escape that makes search texts match literally, as the commands'
// statements do (literal_search_test.cpp holds them against the statements without it).
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "atoms/visits/services.hpp"
#include "utils/helpers/indexes.hpp"
#include "utils/types.hpp"
#include "visits_support.hpp"

namespace oru {
namespace {

// --- the statements as they were -------------------------------------------------------------

std::string former_tests_list(const std::string& order) {
    return "\n        SELECT\n            t.*,\n"
           "            COUNT(DISTINCT(tp.id)) AS \"parameters_count\",\n"
           "            COUNT(DISTINCT(vt.visit_id)) AS \"visits_count\"\n"
           "        FROM\n            \"tests\" AS \"t\"\n"
           "            LEFT JOIN \"tests_parameters\" AS \"tp\" ON tp.test_id = t.id\n"
           "            LEFT JOIN \"visits_tests\" AS \"vt\" ON vt.test_id = t.id\n"
           "        WHERE\n            t.name LIKE '%' || ? || '%' ESCAPE '\\'\n"
           "        GROUP BY\n            t.id\n        ORDER BY \n            " +
           order + "\n        LIMIT \n            ?, ?;\n        ";
}

constexpr const char* kFormerUsedTests =
    R"(SELECT count(DISTINCT (test_id)) AS "count" FROM "visits_tests";)";

constexpr const char* kFormerMostCommon = R"(
        SELECT t.name, COUNT(DISTINCT (vt.visit_id)) AS "count"
        FROM "tests" AS "t" LEFT JOIN "visits_tests" AS "vt" ON vt.test_id = t.id
        GROUP BY t.id ORDER BY "count" DESC LIMIT 3;)";

constexpr const char* kFormerPatientsList = R"(
        SELECT * FROM "patients"
        WHERE ("name" LIKE ? ESCAPE '\' OR "phone_number" LIKE ? ESCAPE '\') AND "is_deleted" = FALSE
        ORDER BY name ASC LIMIT ?, ?;)";

std::string former_visits_page(const std::string& condition, const std::string& order,
                               std::int32_t page) {
    return R"(
        SELECT v.*, p.id AS "patient_id", p.name AS "patient_name",
            p.birth_date AS "patient_birth_date", p.gender AS "patient_gender",
            p.phone_number AS "patient_phone_number",
            json_group_array(t.name) FILTER (WHERE t.name IS NOT NULL) AS "tests_names"
        FROM "visits" AS "v"
            INNER JOIN "patients" AS "p" ON p.id = v.patient_id
            LEFT JOIN "visits_tests" AS vt ON vt.visit_id = v.id
            LEFT JOIN "tests" AS t ON t.id = vt.test_id
        WHERE )" +
           condition + " GROUP BY v.id ORDER BY " + order + " LIMIT " +
           std::to_string((page - 1) * 20) + ", 20;";
}

std::string former_visits_count(const std::string& condition) {
    return R"(SELECT COUNT(DISTINCT (v.id)) AS "count" FROM "visits" AS "v"
              INNER JOIN "patients" AS "p" ON p.id = v.patient_id WHERE )" +
           condition;
}

// --- data with ties everywhere ---------------------------------------------------------------

// A visit list reply's rows in the form the statements' rows are compared in.
Json rows_of_visit_page(const Json& reply) {
    Json rows = Json::array();
    for (const auto& v : reply["data"]) {
        rows.push_back({{"id", v["id"]},
                        {"note", v["note"]},
                        {"tests_names", v["testsNames"].dump()},
                        {"datetime", v["datetime"]},
                        {"requested_by", v["requestedBy"]},
                        {"patient_id", v["patientId"]},
                        {"patient_name", v["patientName"]},
                        {"patient_gender", v["patientGender"]},
                        {"patient_birth_date", v["patientBirthDate"]},
                        {"patient_phone_number", v["patientPhoneNumber"]},
                        {"price", v["price"]},
                        {"sent_to_doctor", v["sentToDoctor"].get<bool>() ? 1 : 0}});
    }
    return rows;
}

// A catalogue page's rows in the form the statements' rows are compared in.
Json rows_of_catalogue_page(const Json& reply) {
    Json rows = Json::array();
    for (const auto& r : reply["data"]) {
        rows.push_back({{"id", r["id"]},
                        {"name", r["name"]},
                        {"price", r["price"]},
                        {"parameters_count", r["parametersCount"]},
                        {"visits_count", r["visitsCount"]}});
    }
    return rows;
}

// Identifiers in an order unrelated to the order of insertion, so that an order by id and an
// order of storage cannot be mistaken for each other.
std::string scrambled_id(const char* prefix, int n) {
    const unsigned h = static_cast<unsigned>(n) * 2654435761u;
    char out[40];
    std::snprintf(out, sizeof out, "%s-%08x-%03d", prefix, h, n);
    return out;
}

class SqlRewritesTest : public test_support::VisitsFixture {
  protected:
    void SetUp() override {
        VisitsFixture::SetUp();
        std::mt19937 random(7);
        const auto below = [&](int n) {
            return static_cast<int>(random() % static_cast<unsigned>(n));
        };

        // 45 tests; several share a visit count, some have no parameter and no visit.
        for (int t = 0; t < 45; ++t) {
            std::vector<test_support::CatalogueParameter> parameters;
            for (int k = 0; k < t % 4; ++k) {
                parameters.push_back({scrambled_id("tp", t * 10 + k), "Numeric",
                                      "Part " + std::to_string(k), "mg/dL",
                                      R"({"min":1.0,"max":2.0})", "[]"});
            }
            const std::string name = (t % 3 == 0   ? "Serum "
                                      : t % 3 == 1 ? "Urine "
                                                   : "Blood ") +
                                     std::to_string(t) + (t % 5 == 0 ? ", total" : "");
            add_test(scrambled_id("t", t), name, 1000 + t, parameters);
            tests_.push_back(scrambled_id("t", t));
        }
        // 60 patients: names repeat (ties in name order), some are deleted.
        for (int p = 0; p < 60; ++p) {
            static const char* kNames[] = {"Ali Hassan", "Sara Haddad", "Anna Brown",
                                           "علي حسن",    "Omar Saleh",  "Zaid Karim"};
            add_patient(scrambled_id("p", p), kNames[p % 6], "2024-01-01T00:00:00+00:00",
                        p % 11 == 5);
            pool().execute(R"(UPDATE "patients" SET "phone_number" = ? WHERE "id" = ?)",
                           db::params("07" + std::to_string(700 + p % 9), scrambled_id("p", p)));
        }
        // 150 visits over 40 distinct opening times (ties in time), mixed statuses; some
        // without tests, some holding a test twice; test 44 is never used.
        for (int v = 0; v < 150; ++v) {
            char when[48];
            std::snprintf(when, sizeof when, "2024-03-%02dT10:00:00+00:00", 1 + below(20));
            const std::string id = scrambled_id("v", v);
            add_visit(id, scrambled_id("p", below(60)), when, v % 7 == 0 ? "Checking" : "Done",
                      100 * v);
            const int n = below(4);
            for (int k = 0; k < n; ++k) {
                const int t = below(4) == 0 ? 0 : below(44);  // test 0 most used
                add_visit_test_row(id, tests_[static_cast<std::size_t>(t)]);
                if (v % 13 == 0) add_visit_test_row(id, tests_[static_cast<std::size_t>(t)]);
            }
        }
    }

    void add_visit_test_row(const std::string& visit, const std::string& test) {
        pool().execute(R"(INSERT INTO "visits_tests" ("id", "visit_id", "test_id", "price")
                          VALUES (?, ?, ?, 0))",
                       db::params(scrambled_id("vt", next_++), visit, test));
    }

    void create_indexes() { ASSERT_TRUE(db::create_supporting_indexes(pool())); }

    struct ListCall {
        std::string sort;
        std::string search;
        std::int32_t page;
    };

    static std::vector<ListCall> catalogue_calls() {
        std::vector<ListCall> calls;
        for (const char* sort : {"visits_count DESC", "name ASC"}) {
            for (const char* search : {"", "serum", "_", "total", "nothing"}) {
                for (std::int32_t page : {1, 2, 3}) calls.push_back({sort, search, page});
            }
        }
        return calls;
    }

    // The pages of `catalogue_calls` as the grouped statement gives them.
    std::vector<Json> former_catalogue_pages() {
        std::vector<Json> out;
        for (const auto& c : catalogue_calls()) {
            const auto offset = (static_cast<std::int64_t>(c.page) - 1) * 20;
            out.push_back(rows(former_tests_list(c.sort),
                               db::params(db::like_literal(c.search), offset, 20), {"id", "name"},
                               {"price", "parameters_count", "visits_count"}));
        }
        return out;
    }

    void expect_catalogue_pages(const std::vector<Json>& expected) {
        const auto calls = catalogue_calls();
        for (std::size_t i = 0; i < calls.size(); ++i) {
            const auto& c = calls[i];
            const Json got = rows_of_catalogue_page(
                ok("tests_list", Json{{"page", c.page}, {"search", c.search}, {"sortBy", c.sort}}));
            EXPECT_EQ(got, expected[i]) << c.sort << " / \"" << c.search << "\" / page " << c.page;
        }
    }

    // The used tests and the most requested ones, as the grouped statements give them and as
    // the statistics command does.
    Json former_statistics() {
        return {{"used", count_of(kFormerUsedTests, {})},
                {"common", rows(kFormerMostCommon, {}, {"name"}, {"count"})}};
    }

    Json statistics() {
        const Json stats = ok("tests_statistics");
        Json common = Json::array();
        for (const auto& c : stats["mostCommon"])
            common.push_back({{"name", c["name"]}, {"count", c["count"]}});
        return {{"used", stats["usedTestsCount"]}, {"common", common}};
    }

    // Every test's stored count of visits (none stored: 0), and every stored row, beside the
    // distinct visits counted over the visit tests in the same shape.
    Json stored_counts() {
        return {{"tests", rows(R"(SELECT t.id, COALESCE((SELECT c.visits_count
                                  FROM "tests_visits_counts" AS "c" WHERE c.test_id = t.id), 0)
                                  AS "n" FROM "tests" AS "t" ORDER BY t.id)",
                               {}, {"id"}, {"n"})},
                {"stored", rows(R"(SELECT "test_id", "visits_count" AS "n"
                                   FROM "tests_visits_counts" ORDER BY "test_id")",
                                {}, {"test_id"}, {"n"})}};
    }

    Json counted_visits() {
        return {{"tests", rows(R"(SELECT t.id, (SELECT COUNT(DISTINCT vt.visit_id)
                                  FROM "visits_tests" AS "vt" WHERE vt.test_id = t.id) AS "n"
                                  FROM "tests" AS "t" ORDER BY t.id)",
                               {}, {"id"}, {"n"})},
                {"stored", rows(R"(SELECT "test_id", COUNT(DISTINCT "visit_id") AS "n"
                                   FROM "visits_tests" GROUP BY "test_id" ORDER BY "test_id")",
                                {}, {"test_id"}, {"n"})}};
    }

    // Every row of `sql` as a JSON object of the named columns (text, integer or boolean).
    Json rows(const std::string& sql, const std::vector<db::Value>& values,
              const std::vector<std::string>& texts,
              const std::vector<std::string>& integers = {}) {
        Json out = Json::array();
        pool().query(sql, values, [&](const db::Row& row) {
            Json r = Json::object();
            for (const auto& c : texts) r[c] = row.optional_text(c).value_or("");
            for (const auto& c : integers) r[c] = row.integer(c);
            out.push_back(r);
        });
        return out;
    }

    std::int64_t count_of(const std::string& sql, const std::vector<db::Value>& values) {
        std::int64_t n = -1;
        pool().query_first(sql, values, [&](const db::Row& r) { n = r.integer("count"); });
        return n;
    }

    std::vector<std::string> tests_;
    int next_ = 0;
};

TEST_F(SqlRewritesTest, CatalogueListGivesTheRowsAndOrderOfTheGroupedStatement) {
    const auto expected = former_catalogue_pages();
    create_indexes();
    expect_catalogue_pages(expected);
}

TEST_F(SqlRewritesTest, CatalogueStatisticsGiveTheFiguresOfTheGroupedStatements) {
    const Json expected = former_statistics();
    create_indexes();
    const Json got = statistics();
    EXPECT_EQ(got, expected);
    EXPECT_EQ(got["used"], 44);
}

// The stored counts of visits per test equal the counting over the visit tests after every
// kind of write, some done by the cascades of deletions; then the catalogue's answers are those
// of the grouped statements on the data written. Each write is plain SQL, as another build of
// the program would write it. The fixture's visits v-000 and v-013 hold some test twice.
TEST_F(SqlRewritesTest, StoredVisitCountsFollowEveryWriteOfTheVisitTests) {
    const std::string v0 = scrambled_id("v", 0), v1 = scrambled_id("v", 1),
                      v13 = scrambled_id("v", 13), v26 = scrambled_id("v", 26);
    const std::string t0 = tests_[0], t43 = tests_[43], t44 = tests_[44];
    struct Write {
        std::string what;
        std::string sql;
        std::vector<db::Value> values;
    };
    const std::vector<Write> writes = {
        {"the unused test added to a visit",
         R"(INSERT INTO "visits_tests" ("id", "visit_id", "test_id", "price")
            VALUES ('w-1', ?, ?, 0))",
         db::params(v1, t44)},
        {"the same pair again",
         R"(INSERT INTO "visits_tests" ("id", "visit_id", "test_id", "price")
            VALUES ('w-2', ?, ?, 0))",
         db::params(v1, t44)},
        {"one copy removed", R"(DELETE FROM "visits_tests" WHERE "id" = 'w-1')", {}},
        {"the last copy removed", R"(DELETE FROM "visits_tests" WHERE "id" = 'w-2')", {}},
        {"three copies of one pair added by one statement",
         R"(INSERT INTO "visits_tests" ("id", "visit_id", "test_id", "price")
            SELECT 'w-3' || value, ?, ?, 0 FROM json_each('[1, 2, 3]'))",
         db::params(v1, t44)},
        {"two of the copies given another test, the third left",
         R"(UPDATE "visits_tests" SET "test_id" = ? WHERE "id" IN ('w-31', 'w-32'))",
         db::params(t43)},
        {"a copy given another visit",
         R"(UPDATE "visits_tests" SET "visit_id" = ? WHERE "id" = 'w-31')", db::params(v26)},
        {"a row given its own pair again",
         R"(UPDATE "visits_tests" SET "test_id" = "test_id", "visit_id" = "visit_id"
            WHERE "id" = 'w-33')",
         {}},
        {"every row of a visit given the test 0",
         R"(UPDATE "visits_tests" SET "test_id" = ? WHERE "visit_id" = ?)", db::params(t0, v13)},
        {"every visit test of a visit removed by one statement",
         R"(DELETE FROM "visits_tests" WHERE "visit_id" = ?)", db::params(v0)},
        {"a visit holding a pair twice deleted, its tests going with it",
         R"(DELETE FROM "visits" WHERE "id" = ?)", db::params(v13)},
        {"a patient deleted, its visits and their tests going with it",
         R"(DELETE FROM "patients" WHERE "id" = (SELECT "patient_id" FROM "visits"
            WHERE "id" = ?))",
         db::params(v26)},
        {"the most used test deleted, its copies in visits going with it",
         R"(DELETE FROM "tests" WHERE "id" = ?)", db::params(t0)},
    };
    ASSERT_EQ(stored_counts(), counted_visits()) << "before any write";
    for (const auto& w : writes) {
        pool().execute(w.sql, w.values);
        ASSERT_EQ(stored_counts(), counted_visits()) << w.what;
    }
    const auto pages = former_catalogue_pages();
    const Json figures = former_statistics();
    create_indexes();
    expect_catalogue_pages(pages);
    EXPECT_EQ(statistics(), figures);
}

TEST_F(SqlRewritesTest, UsedTestsOfAnEmptyVisitTableAreNone) {
    pool().execute(R"(DELETE FROM "visits_tests")");
    create_indexes();
    EXPECT_EQ(ok("tests_statistics")["usedTestsCount"], 0);
}

// Pages and totals; the total of no search text is counted without the patterns. Beside the
// fixture's patients: empty names and phone numbers and a name holding a NUL; then names
// stored by other means as a number and a blob, which no page can show, for the totals alone.
TEST_F(SqlRewritesTest, PatientListKeepsPatientsOfOneNameInRegistrationOrder) {
    add_patient("p-empty", "");
    add_patient("p-empty-gone", "", "2024-01-01T00:00:00+00:00", true);
    pool().execute(R"(UPDATE "patients" SET "phone_number" = '' WHERE "id" LIKE 'p-empty%')");
    add_patient("p-nul", "x");
    pool().execute(R"(UPDATE "patients" SET "name" = 'A' || char(0) || 'B' WHERE "id" = 'p-nul')");

    std::vector<std::pair<std::string, std::int32_t>> calls;
    for (const char* search : {"", "a", "07", "حسن", "%"}) {
        for (std::int32_t page : {1, 2, 3, 4}) calls.emplace_back(search, page);
    }
    constexpr const char* kFormerCount = R"(
        SELECT COUNT(*) AS "count" FROM "patients"
        WHERE ("name" LIKE ? ESCAPE '\' OR "phone_number" LIKE ? ESCAPE '\') AND "is_deleted" = FALSE;)";
    std::vector<Json> expected;
    std::vector<std::int64_t> totals;
    for (const auto& [search, page] : calls) {
        const auto offset = (static_cast<std::int64_t>(page) - 1) * 20;
        const auto patterns =
            db::params("%" + db::like_literal(search) + "%", db::like_literal(search) + "%");
        auto values = patterns;
        values.push_back(db::to_value(offset));
        values.push_back(db::to_value(20));
        expected.push_back(rows(kFormerPatientsList, values, {"id"}));
        totals.push_back(count_of(kFormerCount, patterns));
    }
    create_indexes();
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const auto& [search, page] = calls[i];
        const Json reply =
            ok("patients_list", Json{{"search", search}, {"sortBy", "name ASC"}, {"page", page}});
        Json got = Json::array();
        for (const auto& p : reply["data"]) got.push_back({{"id", p["id"]}});
        EXPECT_EQ(got, expected[i]) << "\"" << search << "\" / page " << page;
        EXPECT_EQ(reply["totalItems"], totals[i]) << "\"" << search << "\" / page " << page;
    }

    add_patient("p-number", "x");
    add_patient("p-blob", "x");
    add_patient("p-blob-gone", "x", "2024-01-01T00:00:00+00:00", true);
    pool().execute(R"(UPDATE "patients" SET "name" = 42 WHERE "id" = 'p-number')");
    pool().execute(R"(UPDATE "patients" SET "name" = x'00ff41' WHERE "id" LIKE 'p-blob%')");
    const auto total = count_of(kFormerCount, db::params("%%", "%"));
    EXPECT_EQ(total, totals[0] + 2);
    EXPECT_EQ(
        count_of(R"(SELECT COUNT(*) AS "count" FROM "patients" WHERE "is_deleted" = FALSE)", {}),
        total);
}

// --- the visit list's forms --------------------------------------------------------------------
//
// The list reads its page and its total from either side of the join (the visits of the period
// or the patients whose name matches), choosing per call. Every form is held against the
// grouped statement here, with the supporting indexes missing and in place, on data that adds
// to the shared rows: visits whose patient row is missing, a patient with an empty name, and a
// run of visits of one opening time on both sides of a page's edge.
class VisitListFormsTest : public SqlRewritesTest {
  protected:
    void SetUp() override {
        SqlRewritesTest::SetUp();
        add_patient("p-empty", "");
        add_patient("p-gone", "Ali Hassan");
        add_patient("p-tied", "Huda Hassan");
        for (int v = 0; v < 45; ++v) {
            add_visit(scrambled_id("tie", v), v % 9 == 4 ? "p-empty" : "p-tied",
                      "2024-03-09T10:00:00+00:00", v % 5 == 0 ? "Checking" : "Done", v);
            if (v % 3 == 0) add_visit_test_row(scrambled_id("tie", v), tests_[1]);
        }
        add_visit("v-gone-1", "p-gone", "2024-03-09T10:00:00+00:00", "Done");
        add_visit("v-gone-2", "p-gone", "2024-03-01T10:00:00+00:00", "Checking");
        // Rows that the foreign keys would refuse or cascade away, as an older file may hold:
        // a visit of a patient that never existed and the visits of a patient removed without
        // the cascade.
        auto conn = pool().acquire();
        conn->execute("PRAGMA foreign_keys = OFF;");
        conn->execute(R"(INSERT INTO "visits" ("id", "patient_id", "requested_by", "datetime",
                                               "note", "status")
                         VALUES ('v-orphan', 'p-never', '', '2024-03-09T10:00:00+00:00', '',
                                 'Done');)");
        conn->execute(R"(DELETE FROM "patients" WHERE "id" = 'p-gone';)");
        conn->execute("PRAGMA foreign_keys = ON;");
    }
};

TEST_F(VisitListFormsTest, EachFormGivesTheRowsOrderAndTotalOfTheGroupedStatement) {
    using visits_list_sql::Side;
    ASSERT_EQ(count(R"(SELECT COUNT(*) AS "n" FROM "visits" WHERE "patient_id" IN
                           ('p-never', 'p-gone'))"),
              3);
    struct Call {
        std::string status;
        std::string search;
        std::optional<std::pair<std::string, std::string>> period;
        std::string sort;
        std::int32_t page;
    };
    const std::vector<std::optional<std::pair<std::string, std::string>>> periods = {
        std::nullopt,
        std::pair{"2024-03-05T10:00:00+00:00", "2024-03-15T10:00:00+00:00"},
        std::pair{"2024-03-09T10:00:00+00:00", "2024-03-09T10:00:00+00:00"},
        std::pair{"", "2024-03-09T10:00:00+00:00"},  // an absent start: no lower bound
        std::pair{"2024-03-09T10:00:00+00:00", ""},  // an absent end: nothing
    };
    std::vector<Call> calls;
    for (const char* status : {"Done", "Checking", ""}) {
        for (const char* search : {"", "a", "HASSAN", "حسن", "nobody", "%", "_", "'"}) {
            for (const auto& period : periods) {
                for (std::int32_t page : {1, 2, 3, 5}) {
                    calls.push_back(
                        {status, search, period, page % 2 ? "datetime" : "datetime ASC", page});
                }
            }
        }
    }
    const std::vector<std::string> texts = {"id",
                                            "note",
                                            "tests_names",
                                            "datetime",
                                            "requested_by",
                                            "patient_id",
                                            "patient_name",
                                            "patient_gender",
                                            "patient_birth_date",
                                            "patient_phone_number"};
    const std::vector<std::string> integers = {"price", "sent_to_doctor"};
    const auto values_of = [](const Call& c) {
        auto values = db::params(c.status, "%" + db::like_literal(c.search) + "%");
        if (c.period) {
            values.push_back(db::to_value(c.period->first));
            values.push_back(db::to_value(c.period->second));
        }
        return values;
    };
    const auto where = [](const Call& c) {
        return c.status + " / \"" + c.search + "\" / " +
               (c.period ? c.period->first + ".." + c.period->second : "no period") + " / " +
               c.sort + " / page " + std::to_string(c.page);
    };

    // The forms against the expected rows, in the state the database is in.
    const auto check_forms = [&](const std::vector<Json>& rows_expected,
                                 const std::vector<std::int64_t>& totals, const char* state) {
        for (std::size_t i = 0; i < calls.size(); ++i) {
            const auto& c = calls[i];
            const auto values = values_of(c);
            const bool period = c.period.has_value();
            const auto offset = page_offset(c.page);
            for (const Side side : {Side::from_visits, Side::from_patients}) {
                const char* named =
                    side == Side::from_visits ? "from the visits" : "from the patients";
                EXPECT_EQ(count_of(visits_list_sql::count_statement(side, period), values),
                          totals[i])
                    << state << ", total " << named << ": " << where(c);
                for (const Side counted : {Side::from_visits, Side::from_patients}) {
                    const auto sql =
                        visits_list_sql::page_statement(side, counted, period, c.sort, offset);
                    EXPECT_EQ(rows(sql, values, texts, integers), rows_expected[i])
                        << state << ", page " << named << ": " << where(c);
                    pool().query(sql, values, [&](const db::Row& row) {
                        EXPECT_EQ(row.integer("total_items"), totals[i])
                            << state << ", total on the page " << named << ": " << where(c);
                    });
                }
            }
        }
    };

    // The grouped statement as it ran, with the indexes on the visit tests in place (the order
    // of the names inside a row is the order in which that index hands them over).
    std::vector<Json> expected;
    std::vector<std::int64_t> totals;
    {
        create_indexes();
        for (const auto& c : calls) {
            std::string condition = R"("status" = ? AND p.name LIKE ? ESCAPE '\' )";
            if (c.period) condition += R"(AND "datetime" BETWEEN ? AND ?)";
            const auto values = values_of(c);
            expected.push_back(
                rows(former_visits_page(condition, c.sort, c.page), values, texts, integers));
            totals.push_back(count_of(former_visits_count(condition), values));
        }
    }
    check_forms(expected, totals, "with the supporting indexes");
    for (const auto sql : db::supporting_index_statements()) {
        const auto name_at = std::string(sql).find("\"ix_");
        const auto name =
            std::string(sql).substr(name_at, std::string(sql).find('"', name_at + 1) - name_at + 1);
        pool().execute("DROP INDEX " + name + ";");
    }
    check_forms(expected, totals, "without the supporting indexes");

    // The command, whichever side it takes, after a start that made the indexes again.
    create_indexes();
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const auto& c = calls[i];
        Json filter = {{"search", c.search}, {"sortBy", c.sort}, {"status", c.status}};
        if (c.period) filter["duration"] = {{"from", c.period->first}, {"to", c.period->second}};
        const Json reply = ok("visits_list", Json{{"page", c.page}, {"filter", filter}});
        const Json got = rows_of_visit_page(reply);
        EXPECT_EQ(got, expected[i]) << "command: " << where(c);
        EXPECT_EQ(reply["totalItems"], totals[i]) << "command: " << where(c);
    }
}

TEST_F(SqlRewritesTest, VisitListGivesTheRowsAndOrderOfTheGroupedStatement) {
    struct Call {
        std::string status;
        std::string search;
        Json duration;
        std::string sort;
        std::int32_t page;
    };
    const Json period = {{"from", "2024-03-05T10:00:00+00:00"},
                         {"to", "2024-03-15T10:00:00+00:00"}};
    std::vector<Call> calls;
    for (const char* status : {"Done", "Checking"}) {
        for (const char* search : {"", "a", "حسن", "nobody"}) {
            for (const Json& duration : {Json(nullptr), period}) {
                for (std::int32_t page : {1, 2, 3, 7}) {
                    calls.push_back(
                        {status, search, duration, page % 2 ? "datetime" : "datetime ASC", page});
                }
            }
        }
    }
    struct Expected {
        Json rows;
        std::int64_t total;
    };
    // Both forms with the indexes in place: the order of the names inside a row is the order
    // in which the index on the visit tests hands them over (the order they were added), in
    // the grouped form too; without that index the grouped form's automatic index gave them
    // by test id.
    create_indexes();
    std::vector<Expected> expected;
    for (const auto& c : calls) {
        std::string condition = R"("status" = ? AND p.name LIKE ? ESCAPE '\' )";
        auto values = db::params(c.status, "%" + db::like_literal(c.search) + "%");
        if (!c.duration.is_null()) {
            condition += R"(AND "datetime" BETWEEN ? AND ?)";
            values.push_back(db::to_value(c.duration["from"].get<std::string>()));
            values.push_back(db::to_value(c.duration["to"].get<std::string>()));
        }
        expected.push_back(
            {rows(former_visits_page(condition, c.sort, c.page), values,
                  {"id", "note", "tests_names", "datetime", "requested_by", "patient_id",
                   "patient_name", "patient_gender", "patient_birth_date", "patient_phone_number"},
                  {"price", "sent_to_doctor"}),
             count_of(former_visits_count(condition), values)});
    }
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const auto& c = calls[i];
        Json filter = {{"search", c.search}, {"sortBy", c.sort}, {"status", c.status}};
        if (!c.duration.is_null()) filter["duration"] = c.duration;
        const Json reply = ok("visits_list", Json{{"page", c.page}, {"filter", filter}});
        const Json got = rows_of_visit_page(reply);
        const auto where = c.status + " / \"" + c.search + "\" / " + c.duration.dump() +
                           " / page " + std::to_string(c.page);
        EXPECT_EQ(got, expected[i].rows) << where;
        EXPECT_EQ(reply["totalItems"], expected[i].total) << where;
    }
}

// --- the catalogue's counts of visits ----------------------------------------------------------
//
// The catalogue's counts of visits per test are the stored ones, kept by the database as visit
// tests are written. The data uses visit ids of every kind (empty, hex digits and beyond them,
// capitals, punctuation, non-ASCII), holds a test twice or three times in one visit, leaves
// tests unused, and names tests with LIKE's wildcards.

class CatalogueVisitCountsTest : public test_support::VisitsFixture {
  protected:
    void SetUp() override {
        VisitsFixture::SetUp();
        add_patient("p-1", "Ali Hassan");
    }

    void add_visit_with(const std::string& id) {
        add_visit(id, "p-1", "2024-03-01T10:00:00+00:00", "Done", 0);
    }

    void hold(const std::string& visit, const std::string& test) {
        pool().execute(R"(INSERT INTO "visits_tests" ("id", "visit_id", "test_id", "price")
                          VALUES (?, ?, ?, 0))",
                       db::params("vt-" + std::to_string(next_++), visit, test));
    }

    // Tests A and B each held by ten visits whose ids begin with 0 to 9, and two visits holding
    // nothing ("0-spare" and "f-spare").
    void ten_visits_holding_a_and_b_and_two_spares() {
        add_test("t-a", "A", 0);
        add_test("t-b", "B", 0);
        for (int v = 0; v < 10; ++v) {
            const std::string id = std::string(1, "0123456789abcdef"[v]) + "-visit";
            add_visit_with(id);
            hold(id, "t-a");
            hold(id, "t-b");
        }
        add_visit_with("0-spare");
        add_visit_with("f-spare");
    }

    Json former_rows(const std::string& sql, const std::vector<db::Value>& values,
                     const std::vector<std::string>& texts,
                     const std::vector<std::string>& integers) {
        Json out = Json::array();
        pool().query(sql, values, [&](const db::Row& row) {
            Json r = Json::object();
            for (const auto& c : texts) r[c] = row.text(c);
            for (const auto& c : integers) r[c] = row.integer(c);
            out.push_back(r);
        });
        return out;
    }

    Json former_page(const std::string& sort, const std::string& search, std::int32_t page) {
        const auto offset = (static_cast<std::int64_t>(page) - 1) * 20;
        return former_rows(former_tests_list(sort),
                           db::params(db::like_literal(search), offset, 20), {"id", "name"},
                           {"price", "parameters_count", "visits_count"});
    }

    Json page(const std::string& sort, const std::string& search, std::int32_t page) {
        return rows_of_catalogue_page(
            ok("tests_list", Json{{"page", page}, {"search", search}, {"sortBy", sort}}));
    }

    Json most_common(const Json& statistics) {
        Json out = Json::array();
        for (const auto& c : statistics["mostCommon"]) {
            out.push_back({{"name", c["name"]}, {"count", c["count"]}});
        }
        return out;
    }

    int next_ = 0;
};

TEST_F(CatalogueVisitCountsTest, ListAndStatisticsGiveWhatTheGroupedStatementsGive) {
    std::mt19937 random(11);
    const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    static const char* kNames[] = {
        "50% Dextrose", "Vitamin_D",   "Vitamin D3", "100%_pure",    "Lipid_Profile",
        "Urea",         "urea 2",      "Serum_%",    "Serum 5",      "Serum 50",
        "Blood Group",  "CBC",         "ALT",        "AST",          "Ferritin",
        "TSH",          "T3",          "T4",         "Vitamin B12",  "HbA1c",
        "Glucose",      "Sodium",      "Potassium",  "Calcium",      "D-Dimer",
        "Dextrose_5",   "Unused%_one", "Unused two", "Unused_three", "CRP"};
    std::vector<std::string> tests;
    for (int t = 0; t < 30; ++t) {
        std::vector<test_support::CatalogueParameter> parameters;
        for (int k = 0; k < t % 3; ++k) {
            parameters.push_back({scrambled_id("tp", t * 10 + k), "Numeric",
                                  "P" + std::to_string(k), "mg/dL", R"({"min":1.0,"max":2.0})",
                                  "[]"});
        }
        tests.push_back(scrambled_id("t", t));
        add_test(tests.back(), kNames[t], 100 + t % 4, parameters);
    }
    std::vector<std::string> visits = {
        "",     "0",  "3fff", "4",    "40", "4-", "7zzz",
        "8",    "80", "8-",   "bzzz", "c",  "c0", "c-",
        "ffff", "zz", "A1",   "Z9",   "~",  "-1", "\xc3\xa9t\xc3\xa9"};
    for (int v = 0; v < 160; ++v) {
        char id[24];
        std::snprintf(id, sizeof id, "%08x-%d", static_cast<unsigned>(random()), v);
        visits.push_back(id);
    }
    for (std::size_t v = 0; v < visits.size(); ++v) {
        add_visit_with(visits[v]);
        // Tests 26 to 28 ("Unused...") are never requested; test 11 most often.
        const int n = below(4);
        for (int k = 0; k < n; ++k) {
            const int t = below(5) == 0 ? 11 : below(26);
            hold(visits[v], tests[static_cast<std::size_t>(t)]);
            if (v % 7 == 0) hold(visits[v], tests[static_cast<std::size_t>(t)]);
            if (v % 29 == 0) hold(visits[v], tests[static_cast<std::size_t>(t)]);
        }
        if (v < 21) hold(visits[v], tests[29]);  // every edge id holds "CRP"
    }

    struct Call {
        std::string sort;
        std::string search;
        std::int32_t page;
    };
    std::vector<Call> calls;
    for (const char* sort : {"visits_count DESC", "name ASC"}) {
        for (const char* search : {"", "%", "_", "%_", "5", "0%", "_d", "vitamin", "VITAMIN",
                                   "unused", "serum_", "nothing"}) {
            for (std::int32_t page : {1, 2, 3}) calls.push_back({sort, search, page});
        }
    }
    std::vector<Json> expected;
    for (const auto& c : calls) expected.push_back(former_page(c.sort, c.search, c.page));
    const auto used = count(R"(SELECT count(DISTINCT (test_id)) AS "n" FROM "visits_tests")");
    const Json common = former_rows(kFormerMostCommon, {}, {"name"}, {"count"});
    ASSERT_TRUE(db::create_supporting_indexes(pool()));

    for (std::size_t i = 0; i < calls.size(); ++i) {
        const auto& c = calls[i];
        EXPECT_EQ(page(c.sort, c.search, c.page), expected[i])
            << c.sort << " / \"" << c.search << "\" / page " << c.page;
    }
    const Json statistics = ok("tests_statistics");
    EXPECT_EQ(statistics["testsCount"], 30);
    EXPECT_EQ(statistics["usedTestsCount"], used);
    EXPECT_EQ(most_common(statistics), common);
}

// Small catalogues where ties meet the cut of the most requested three or of a page.
TEST_F(CatalogueVisitCountsTest, TiesAtTheCutComeInTheOrderOfTheGroupedStatements) {
    struct Case {
        const char* what;
        int tests;
        std::vector<std::pair<int, int>> held;  // (visit, test), repeats allowed
    };
    const std::vector<Case> cases = {
        {"empty catalogue", 0, {}},
        {"nothing requested", 2, {}},
        {"5, 3, 3, 1, 0 with repeats",
         5,
         {{1, 0},
          {1, 0},
          {2, 0},
          {3, 0},
          {4, 0},
          {5, 0},
          {1, 1},
          {6, 1},
          {7, 1},
          {7, 1},
          {2, 2},
          {8, 2},
          {9, 2},
          {3, 3},
          {3, 3},
          {3, 3}}},
        {"2, 2, 2, 2 over ids of every kind",
         4,
         {{0, 0}, {10, 0}, {4, 1}, {12, 1}, {8, 2}, {14, 2}, {11, 3}, {13, 3}, {13, 3}}},
        {"one visit holding a test in each place of the id order",
         3,
         {{0, 2}, {4, 2}, {8, 2}, {11, 2}, {15, 2}, {15, 1}}},
    };
    // Visit ids of every kind, in and around the hex digits.
    const std::vector<std::string> visit_ids = {"",  "1", "3z", "4",  "4a", "7", "8-", "8",
                                                "9", "b", "c",  "cc", "C",  "z", "~",  "\x7f"};
    for (const auto& c : cases) {
        pool().execute(R"(DELETE FROM "visits")");
        pool().execute(R"(DELETE FROM "tests")");
        for (const auto& id : visit_ids) add_visit_with(id);
        for (int t = 0; t < c.tests; ++t) {
            add_test(scrambled_id("t", t), "Test " + std::to_string(t), 0);
        }
        for (const auto& [visit, test] : c.held) {
            hold(visit_ids[static_cast<std::size_t>(visit)], scrambled_id("t", test));
        }
        const Json common = former_rows(kFormerMostCommon, {}, {"name"}, {"count"});
        const Json first = former_page("visits_count DESC", "", 1);
        const auto used = count(R"(SELECT count(DISTINCT (test_id)) AS "n" FROM "visits_tests")");
        const Json statistics = ok("tests_statistics");
        EXPECT_EQ(most_common(statistics), common) << c.what;
        EXPECT_EQ(statistics["usedTestsCount"], used) << c.what;
        EXPECT_EQ(page("visits_count DESC", "", 1), first) << c.what;
    }
}

// A writer keeps moving a request of test A from one visit to another and back, each move one
// transaction (a deletion, then an insertion), so that in every committed state of the database
// A is held by exactly ten visits. Counts that saw half a move would show 9 or 11.
TEST_F(CatalogueVisitCountsTest, CountsComeFromOneStateWhileVisitTestsAreWritten) {
    ten_visits_holding_a_and_b_and_two_spares();

    // Visit "9-visit" gives its request of A to the first spare visit.
    pool().execute(
        R"(DELETE FROM "visits_tests" WHERE "visit_id" = '9-visit' AND "test_id" = 't-a')");
    hold("0-spare", "t-a");
    ASSERT_TRUE(db::create_supporting_indexes(pool()));

    std::atomic<int> moves = 0;
    std::atomic<bool> writer_failed = false;
    std::jthread writer([&](std::stop_token stop) {
        bool to_last = true;
        try {
            while (!stop.stop_requested()) {
                auto conn = pool().acquire();
                db::Transaction transaction(*conn);
                conn->execute(R"(DELETE FROM "visits_tests"
                                 WHERE "visit_id" = ? AND "test_id" = 't-a')",
                              db::params(to_last ? "0-spare" : "f-spare"));
                conn->execute(R"(INSERT INTO "visits_tests" ("id", "visit_id", "test_id", "price")
                                 VALUES (?, ?, 't-a', 0))",
                              db::params("move-" + std::to_string(moves.load()),
                                         to_last ? "f-spare" : "0-spare"));
                transaction.commit();
                ++moves;
                to_last = !to_last;
            }
        } catch (const std::exception&) {
            writer_failed = true;
        }
    });
    for (int i = 0; i < 60; ++i) {
        const Json common = ok("tests_statistics")["mostCommon"];
        EXPECT_EQ(common[0], (Json{{"name", "A"}, {"count", 10}})) << "read " << i;
        EXPECT_EQ(page("visits_count DESC", "", 1)[0]["visits_count"], 10) << "read " << i;
    }
    writer.request_stop();
    writer.join();
    EXPECT_FALSE(writer_failed);
    EXPECT_GT(moves.load(), 0);
}

// The page ordered by use and the statistics asked for at once each give the counts of a state
// current during the call. Between rounds of calls made at once, a visit holding A is added: a
// call given stale counts would show A one visit short. In the later rounds a writer also keeps
// B's count steady while moving a request of B between two visits, which counts read from half
// a move would show.
TEST_F(CatalogueVisitCountsTest, CallsAtOnceGiveTheCountsOfAStateCurrentDuringEachCall) {
    ten_visits_holding_a_and_b_and_two_spares();
    hold("0-spare", "t-b");
    ASSERT_TRUE(db::create_supporting_indexes(pool()));

    const auto rounds = [&](int from, int to) {
        for (int round = from; round < to; ++round) {
            const std::string visit =
                std::string(1, "05af"[round % 4]) + "-round-" + std::to_string(round);
            add_visit_with(visit);
            hold(visit, "t-a");
            const int a = 11 + round;
            constexpr int kCalls = 6;
            std::array<Json, kCalls> answers;
            {
                std::vector<std::jthread> calls;
                for (int c = 0; c < kCalls; ++c) {
                    calls.emplace_back([&, c] {
                        answers[c] = c % 2 == 0 ? ok("tests_statistics")["mostCommon"]
                                                : page("visits_count DESC", "", 1);
                    });
                }
            }
            for (int c = 0; c < kCalls; ++c) {
                const std::string key = c % 2 == 0 ? "count" : "visits_count";
                ASSERT_EQ(answers[c].size(), 2u) << "round " << round << ", call " << c;
                EXPECT_EQ(answers[c][0]["name"], "A") << "round " << round << ", call " << c;
                EXPECT_EQ(answers[c][0][key], a) << "round " << round << ", call " << c;
                EXPECT_EQ(answers[c][1][key], 11) << "round " << round << ", call " << c;
            }
        }
    };
    // First while nothing else is written.
    rounds(0, 8);
    std::atomic<bool> writer_failed = false;
    std::jthread writer([&](std::stop_token stop) {
        bool to_last = true;
        int moves = 0;
        try {
            while (!stop.stop_requested()) {
                auto conn = pool().acquire();
                db::Transaction transaction(*conn);
                conn->execute(R"(DELETE FROM "visits_tests"
                                 WHERE "visit_id" = ? AND "test_id" = 't-b')",
                              db::params(to_last ? "0-spare" : "f-spare"));
                conn->execute(
                    R"(INSERT INTO "visits_tests" ("id", "visit_id", "test_id", "price")
                                 VALUES (?, ?, 't-b', 0))",
                    db::params("move-" + std::to_string(moves++), to_last ? "f-spare" : "0-spare"));
                transaction.commit();
                to_last = !to_last;
                // Room for the rounds' own writes between the moves.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        } catch (const std::exception&) {
            writer_failed = true;
        }
    });
    rounds(8, 16);
    writer.request_stop();
    writer.join();
    EXPECT_FALSE(writer_failed);
}

}  // namespace
}  // namespace oru
