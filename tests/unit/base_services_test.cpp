/*
 * Tests count_rows and fetch_count against a migrated scratch database seeded with four tests
 * whose names hold a quote, a percent sign and question marks. The fixture captures the log
 * records written under the database target while a body runs, and trims each to its first
 * statement. That lets a test compare the exact SQL that count_rows frames around a clause. The
 * cases check that search text reaches the database only as a bound value and that a clause ending
 * in its own semicolon still counts. They also check that fetch_count throws Failure whenever no
 * usable integer count comes back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "atoms/base/services.hpp"
#include "db_support.hpp"
#include "log_capture.hpp"
#include "utils/helpers/migrations.hpp"

namespace oru {
namespace {

class RowCounter : public ::testing::Test {
  protected:
    // Migration must succeed before the inserts, so a failed ASSERT ends SetUp and the test body
    // is skipped.
    void SetUp() override {
        pool = data.connect();
        ASSERT_TRUE(db::migrate(*pool));
        // These names fix the later LIKE counts: "o" matches only "Glucose" and "it's 100% ok?",
        // giving 2, and "?" matches only the last two names.
        for (const char* name : {"CBC", "Glucose", "it's 100% ok?", "Lipid ? panel"}) {
            pool->execute(R"(INSERT INTO "tests" ("id", "name", "price") VALUES (?, ?, 0))",
                          db::params(std::string("id-") + name, name));
        }
    }
    // The counting statements logged while `body` ran, by their text alone.
    template <class F>
    std::vector<std::string> statements(F body) {
        // The capture is created before body runs, so only the statements issued inside body are
        // collected.
        test_support::LogCapture capture;
        body();
        std::vector<std::string> out;
        for (const auto& r : capture.records()) {
            // Cuts each record just after the first ';' of its first ';;'. A record without ';;'
            // gets npos + 1, which wraps to 0 and yields an empty string.
            if (r.target == db::kLogTarget) out.push_back(r.text.substr(0, r.text.find(";;") + 1));
        }
        return out;
    }
    test_support::ScratchData data;
    std::shared_ptr<db::Pool> pool;
};

// The pattern is assembled in SQL around the placeholder, so the search text is never part of the
// statement text.
constexpr Clause kNameLike = R"(WHERE "name" LIKE '%' || ? || '%')";

// Without a clause the frame still leaves a space before the semicolon, and both calls with a
// clause log the identical framed text.
TEST_F(RowCounter, FramesTheClauseIntoTheCountingStatement) {
    const auto logged = statements([&] {
        EXPECT_EQ(count_rows(*pool, Table::tests), 4);
        EXPECT_EQ(count_rows(*pool, Table::tests, kNameLike, db::params("o")), 2);
        EXPECT_EQ(count_rows(*pool, Table::tests, kNameLike, db::params("zzz")), 0);
    });
    const std::string framed =
        R"(SELECT COUNT(*) as 'count' FROM "tests" WHERE "name" LIKE '%' || ? || '%';)";
    EXPECT_EQ(logged, (std::vector<std::string>{R"(SELECT COUNT(*) as 'count' FROM "tests" ;)",
                                                framed, framed}));
}

TEST_F(RowCounter, QuotesPercentSignsAndQuestionMarksAreOnlyValues) {
    struct Case {
        const char* search;
        int count;
    };
    // "' OR 1=1 --" is matched as plain text and finds nothing. "100% ok?" finds its one row,
    // where its own '%' acts as a wildcard.
    const std::vector<Case> cases = {
        {"'", 1},  // a quote does not end the pattern
        {"%", 4},  // "%" keeps its wildcard meaning inside the pattern
        {"?", 2},  // a question mark is a character, not a placeholder
        {"' OR 1=1 --", 0}, {"100% ok?", 1},
    };
    for (const auto& c : cases) {
        const auto logged = statements([&] {
            EXPECT_EQ(count_rows(*pool, Table::tests, kNameLike, db::params(c.search)), c.count)
                << c.search;
        });
        // The logged statement is the same for every search, so none of the searched characters
        // entered the SQL.
        EXPECT_EQ(
            logged,
            (std::vector<std::string>{
                R"(SELECT COUNT(*) as 'count' FROM "tests" WHERE "name" LIKE '%' || ? || '%';)"}));
    }
}

TEST_F(RowCounter, AClauseWithItsOwnSemicolonLeavesAnEmptyStatement) {
    // The patient row is inserted first because the visit row names it through patient_id.
    pool->execute(R"(INSERT INTO "patients" ("id", "name", "gender", "birth_date", "address",
        "phone_number", "marital_status", "job", "created_at")
        VALUES ('p', 'P', 'Male', '', '', '', 'Single', '', ''))");
    pool->execute(R"(INSERT INTO "visits" ("id", "patient_id", "requested_by", "datetime", "note")
        VALUES ('v', 'p', '', '2024-05-01T10:00:00+00:00', ''))");
    // The clause carries its own ';'. Framing then adds another, and the count is still read from
    // the first statement.
    constexpr Clause kDay = R"(WHERE "datetime" BETWEEN ? AND ?;)";
    EXPECT_EQ(count_rows(*pool, Table::visits, kDay,
                         db::params("2024-05-01T00:00:00+00:00", "2024-05-01T23:59:59+00:00")),
              1);
    // A window that misses the stored visit time counts zero.
    EXPECT_EQ(count_rows(*pool, Table::visits, kDay,
                         db::params("2024-05-02T00:00:00+00:00", "2024-05-02T23:59:59+00:00")),
              0);
}

TEST_F(RowCounter, FetchCountFailsWithoutAnIntegerCount) {
    // An integer column named count is read back as-is, here 7, with no parameters.
    EXPECT_EQ(fetch_count(*pool, "SELECT 7 AS count", {}), 7);
    // The failing cases are no row, a text value, a column of another name, a value as large as
    // 4294967296, and a statement on a table that does not exist.
    for (const char* sql :
         {"SELECT 1 AS count WHERE 0", "SELECT 'seven' AS count", "SELECT 1 AS total",
          "SELECT 4294967296 AS count", "SELECT * FROM nowhere"}) {
        EXPECT_THROW(fetch_count(*pool, sql, {}), Failure) << sql;
    }
}

}  // namespace
}  // namespace oru
