// The stored counts of visits per test at start: a file without them gets them filled, a file
// that lost part of them (a trigger, the table, or every trigger through a rebuilt visit-test
// table) gets them made again and refilled, and a file that has them all is left alone. Each
// file is written through plain SQL, as another build of the program would write it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "db_support.hpp"
#include "utils/helpers/db.hpp"
#include "utils/helpers/indexes.hpp"
#include "utils/helpers/migrations.hpp"
#include "utils/helpers/visit_counts.hpp"

namespace oru::db {
namespace {

using test_support::integer_of;
using test_support::ScratchData;

// Each test's stored count (0 when it has no row) beside its distinct visits counted, as
// "id stored/counted" lines; then the stored rows of tests outside the catalogue or with none.
std::string counts_beside_counting(Connection& conn) {
    std::string out;
    conn.query(R"(SELECT t.id AS "id",
                      COALESCE((SELECT c.visits_count FROM "tests_visits_counts" AS "c"
                                WHERE c.test_id = t.id), 0) AS "stored",
                      (SELECT COUNT(DISTINCT vt.visit_id) FROM "visits_tests" AS "vt"
                       WHERE vt.test_id = t.id) AS "counted"
                  FROM "tests" AS "t" ORDER BY t.id)",
               {}, [&](const Row& row) {
                   out += row.text("id") + " " + std::to_string(row.integer("stored")) + "/" +
                          std::to_string(row.integer("counted")) + "\n";
               });
    out += "stray: " + std::to_string(integer_of(
                           conn, R"(SELECT COUNT(*) AS "v" FROM "tests_visits_counts" AS "c"
        WHERE c.visits_count <= 0 OR NOT EXISTS (SELECT 1 FROM "tests" AS "t" WHERE t.id = c.test_id))"));
    return out;
}

std::string counted(Connection& conn) {
    std::string out;
    conn.query(R"(SELECT t.id AS "id", (SELECT COUNT(DISTINCT vt.visit_id) FROM "visits_tests"
                  AS "vt" WHERE vt.test_id = t.id) AS "n" FROM "tests" AS "t" ORDER BY t.id)",
               {}, [&](const Row& row) {
                   out += row.text("id") + " " + std::to_string(row.integer("n")) + "/" +
                          std::to_string(row.integer("n")) + "\n";
               });
    return out + "stray: 0";
}

std::int64_t parts(Connection& conn) {
    return integer_of(conn, R"(SELECT COUNT(*) AS "v" FROM "sqlite_schema"
                               WHERE "name" LIKE 'tests\_visits\_counts%' ESCAPE '\')");
}

// Three tests (one never requested), four visits; visit v-1 holds t-a twice.
void write_catalogue_and_visits(Connection& conn) {
    conn.execute_script(R"(
        INSERT INTO "tests" ("id", "name", "price") VALUES
            ('t-a', 'A', 1), ('t-b', 'B', 1), ('t-c', 'C', 1);
        INSERT INTO "patients" ("id", "name", "gender", "birth_date", "address", "phone_number",
                                "marital_status", "job", "created_at")
            VALUES ('p-1', 'P', 'Male', '2000-01-01', '', '', 'Single', '', '2024-01-01');
        INSERT INTO "visits" ("id", "patient_id", "requested_by", "datetime", "note")
            VALUES ('v-1', 'p-1', '', '2024-01-01', ''), ('v-2', 'p-1', '', '2024-01-02', ''),
                   ('v-3', 'p-1', '', '2024-01-03', ''), ('v-4', 'p-1', '', '2024-01-04', '');
        INSERT INTO "visits_tests" ("id", "visit_id", "test_id", "price") VALUES
            ('vt-1', 'v-1', 't-a', 0), ('vt-2', 'v-1', 't-a', 0), ('vt-3', 'v-2', 't-a', 0),
            ('vt-4', 'v-1', 't-b', 0), ('vt-5', 'v-3', 't-b', 0);
    )");
}

// More visit tests, written after the damage: a repeat, a new pair, a removal.
void write_more(Connection& conn) {
    conn.execute_script(R"(
        INSERT INTO "visits_tests" ("id", "visit_id", "test_id", "price") VALUES
            ('vt-6', 'v-2', 't-a', 0), ('vt-7', 'v-4', 't-c', 0);
        DELETE FROM "visits_tests" WHERE "id" = 'vt-5';
    )");
}

// And after the start: a copy removed, a last copy removed, a visit given another test.
void write_after_start(Connection& conn) {
    conn.execute_script(R"(
        DELETE FROM "visits_tests" WHERE "id" = 'vt-2';
        DELETE FROM "visits_tests" WHERE "id" = 'vt-4';
        UPDATE "visits_tests" SET "test_id" = 't-c' WHERE "id" = 'vt-3';
        INSERT INTO "visits_tests" ("id", "visit_id", "test_id", "price")
            VALUES ('vt-8', 'v-3', 't-b', 0);
    )");
}

TEST(StoredVisitCounts, AreMadeOrMadeAgainAtStartWhateverPartIsMissing) {
    struct Case {
        const char* what;
        bool made_before;  // the file was started here once before the damage
        bool writable;     // visit tests can still be written after the damage
        std::function<void(Connection&)> damage;
    };
    const std::vector<Case> cases = {
        {"a file from before them, written with no triggers", false, true, [](Connection&) {}},
        {"the insertion's trigger dropped", true, true,
         [](Connection& conn) {
             conn.execute(R"(DROP TRIGGER "tests_visits_counts_after_insert")");
         }},
        {"the deletion's trigger dropped", true, true,
         [](Connection& conn) {
             conn.execute(R"(DROP TRIGGER "tests_visits_counts_after_delete")");
         }},
        {"the update's trigger dropped", true, true,
         [](Connection& conn) {
             conn.execute(R"(DROP TRIGGER "tests_visits_counts_after_update")");
             conn.execute(R"(UPDATE "visits_tests" SET "test_id" = 't-c' WHERE "id" = 'vt-4')");
         }},
        {"the table dropped (writes then fail, so none comes)", true, false,
         [](Connection& conn) { conn.execute(R"(DROP TABLE "tests_visits_counts")"); }},
        {"the visit tests rebuilt, which drops their triggers", true, true,
         [](Connection& conn) {
             conn.execute("PRAGMA foreign_keys = OFF");
             conn.execute_script(R"(
                 BEGIN;
                 CREATE TABLE "visits_tests_new" (
                     "id" TEXT PRIMARY KEY NOT NULL,
                     "visit_id" TEXT NOT NULL,
                     "test_id" TEXT NOT NULL,
                     "price" INTEGER NOT NULL,
                     FOREIGN KEY ("visit_id") REFERENCES "visits" ("id") ON DELETE CASCADE,
                     FOREIGN KEY ("test_id") REFERENCES "tests" ("id") ON DELETE CASCADE
                 );
                 INSERT INTO "visits_tests_new" SELECT * FROM "visits_tests";
                 DROP TABLE "visits_tests";
                 ALTER TABLE "visits_tests_new" RENAME TO "visits_tests";
                 COMMIT;
             )");
             conn.execute("PRAGMA foreign_keys = ON");
         }},
    };
    for (const auto& c : cases) {
        ScratchData data;
        {
            auto pool = data.connect();
            ASSERT_TRUE(migrate(*pool)) << c.what;
            ASSERT_TRUE(create_supporting_indexes(*pool)) << c.what;
            auto conn = pool->acquire();
            if (c.made_before) keep_visit_counts(*conn);
            write_catalogue_and_visits(*conn);
            c.damage(*conn);
            if (c.writable) write_more(*conn);
        }
        auto pool = data.connect();
        ASSERT_TRUE(migrate(*pool)) << c.what;
        ASSERT_TRUE(create_supporting_indexes(*pool)) << c.what;
        ASSERT_TRUE(keep_visit_counts(*pool)) << c.what;
        auto conn = pool->acquire();
        EXPECT_EQ(parts(*conn), 4) << c.what;
        EXPECT_EQ(counts_beside_counting(*conn), counted(*conn)) << c.what;
        // And they are kept from here on.
        write_after_start(*conn);
        EXPECT_EQ(counts_beside_counting(*conn), counted(*conn)) << c.what;
    }
}

// A file that has the table and every trigger is only looked at: a count changed by hand
// stays, and the migrations still find their own bookkeeping as they left it.
TEST(StoredVisitCounts, AFileThatHasThemAllIsLeftAsItIs) {
    ScratchData data;
    {
        auto pool = data.connect();
        ASSERT_TRUE(migrate(*pool));
        ASSERT_TRUE(keep_visit_counts(*pool));
        auto conn = pool->acquire();
        write_catalogue_and_visits(*conn);
        conn->execute(R"(UPDATE "tests_visits_counts" SET "visits_count" = 99
                         WHERE "test_id" = 't-a')");
    }
    auto pool = data.connect();
    EXPECT_TRUE(migrate(*pool));
    EXPECT_TRUE(keep_visit_counts(*pool));
    auto conn = pool->acquire();
    EXPECT_EQ(integer_of(*conn, R"(SELECT "visits_count" AS "v" FROM "tests_visits_counts"
                                   WHERE "test_id" = 't-a')"),
              99);
}

// Without the tables (the migrations could not run) the start-up goes on: nothing is thrown,
// the answer is false, and nothing is left half made.
TEST(StoredVisitCounts, OnAFileWithoutTheSchemaAreRefusedWithoutAFailure) {
    ScratchData data;
    auto pool = data.connect();
    EXPECT_FALSE(keep_visit_counts(*pool));
    auto conn = pool->acquire();
    EXPECT_EQ(integer_of(*conn, R"(SELECT COUNT(*) AS "v" FROM "sqlite_schema")"), 0);
}

}  // namespace
}  // namespace oru::db
