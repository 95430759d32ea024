#include "utils/helpers/visit_counts.hpp"

#include <array>
#include <cstdint>
#include <string_view>

#include "utils/helpers/db.hpp"
#include "utils/helpers/indexes.hpp"

namespace oru::db {

namespace {

// A test's row is there while some visit holds it, with the number of distinct visits that do
// (a visit holding a test twice counts once); a test no visit holds has no row.
constexpr std::string_view kCreateTable =
    R"(CREATE TABLE "tests_visits_counts" (
    "test_id" TEXT PRIMARY KEY NOT NULL,
    "visits_count" INTEGER NOT NULL
) WITHOUT ROWID)";

// Each trigger looks up the (visit, test) pair through the index on (test_id, visit_id). Rows
// are handled one at a time, each trigger seeing the rows handled before it, so of several
// copies of a pair inserted or deleted by one statement (a visit's deletion cascading to its
// tests included) only the first inserted counts and only the last deleted uncounts.
constexpr std::string_view kCreateInsertTrigger =
    R"(CREATE TRIGGER "tests_visits_counts_after_insert" AFTER INSERT ON "visits_tests"
WHEN NOT EXISTS (SELECT 1 FROM "visits_tests" AS "vt"
    WHERE vt.test_id = NEW.test_id AND vt.visit_id = NEW.visit_id AND vt.rowid <> NEW.rowid)
BEGIN
    INSERT INTO "tests_visits_counts" ("test_id", "visits_count") VALUES (NEW.test_id, 1)
        ON CONFLICT ("test_id") DO UPDATE SET "visits_count" = "visits_count" + 1;
END)";

constexpr std::string_view kCreateDeleteTrigger =
    R"(CREATE TRIGGER "tests_visits_counts_after_delete" AFTER DELETE ON "visits_tests"
WHEN NOT EXISTS (SELECT 1 FROM "visits_tests" AS "vt"
    WHERE vt.test_id = OLD.test_id AND vt.visit_id = OLD.visit_id)
BEGIN
    UPDATE "tests_visits_counts" SET "visits_count" = "visits_count" - 1
        WHERE "test_id" = OLD.test_id;
    DELETE FROM "tests_visits_counts" WHERE "test_id" = OLD.test_id AND "visits_count" <= 0;
END)";

// A row given another visit or test leaves its old pair, as a deletion would, and joins its
// new pair, as an insertion would. A row whose pair stays the same changes nothing.
constexpr std::string_view kCreateUpdateTrigger =
    R"(CREATE TRIGGER "tests_visits_counts_after_update" AFTER UPDATE OF "test_id", "visit_id"
ON "visits_tests"
WHEN OLD.test_id IS NOT NEW.test_id OR OLD.visit_id IS NOT NEW.visit_id
BEGIN
    UPDATE "tests_visits_counts" SET "visits_count" = "visits_count" - 1
        WHERE "test_id" = OLD.test_id
            AND NOT EXISTS (SELECT 1 FROM "visits_tests" AS "vt"
                WHERE vt.test_id = OLD.test_id AND vt.visit_id = OLD.visit_id);
    DELETE FROM "tests_visits_counts" WHERE "test_id" = OLD.test_id AND "visits_count" <= 0;
    INSERT INTO "tests_visits_counts" ("test_id", "visits_count")
        SELECT NEW.test_id, 1
        WHERE NOT EXISTS (SELECT 1 FROM "visits_tests" AS "vt"
            WHERE vt.test_id = NEW.test_id AND vt.visit_id = NEW.visit_id
                AND vt.rowid <> NEW.rowid)
        ON CONFLICT ("test_id") DO UPDATE SET "visits_count" = "visits_count" + 1;
END)";

constexpr std::string_view kFill =
    R"(INSERT INTO "tests_visits_counts" ("test_id", "visits_count")
SELECT vt.test_id, COUNT(DISTINCT vt.visit_id) FROM "visits_tests" AS "vt" GROUP BY vt.test_id)";

constexpr std::array<std::string_view, 4> kTearDown = {
    R"(DROP TRIGGER IF EXISTS "tests_visits_counts_after_insert")",
    R"(DROP TRIGGER IF EXISTS "tests_visits_counts_after_delete")",
    R"(DROP TRIGGER IF EXISTS "tests_visits_counts_after_update")",
    R"(DROP TABLE IF EXISTS "tests_visits_counts")",
};

constexpr std::array<std::string_view, 5> kBuild = {
    kCreateTable, kCreateInsertTrigger, kCreateDeleteTrigger, kCreateUpdateTrigger, kFill,
};

// The table and its three triggers, each on the table it belongs to.
constexpr std::string_view kPresent = R"(SELECT COUNT(*) AS "n" FROM "sqlite_schema"
WHERE ("type" = 'table' AND "name" = 'tests_visits_counts')
    OR ("type" = 'trigger' AND "tbl_name" = 'visits_tests' AND "name" IN (
        'tests_visits_counts_after_insert',
        'tests_visits_counts_after_delete',
        'tests_visits_counts_after_update')))";
constexpr std::int64_t kParts = 4;

bool complete(Connection& conn) {
    std::int64_t n = 0;
    conn.query_first(kPresent, {}, [&](const Row& row) { n = row.integer("n"); });
    return n == kParts;
}

}  // namespace

void keep_visit_counts(Connection& conn) {
    if (complete(conn)) return;
    Transaction transaction(conn);
    // Another start may have made them meanwhile.
    if (complete(conn)) return;
    for (const auto sql : kTearDown) conn.execute(sql);
    for (const auto sql : kBuild) conn.execute(sql);
    transaction.commit();
}

bool keep_visit_counts(Pool& pool) noexcept {
    return make_at_start(pool, "stored visit counts", &keep_visit_counts);
}

}  // namespace oru::db
