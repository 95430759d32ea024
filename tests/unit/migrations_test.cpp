/*
 * These tests check the embedded migrations and the code that applies them. The first two tests
 * check what load_migrations builds: version, description, byte length and SHA-384 digest, CR LF
 * line ends, and which file names it accepts and how it orders them. The Migrate tests run migrate
 * or run_migrations against a fresh ScratchData file. They read back the bookkeeping table, the
 * tables and the seeded rows. They cover a second start, a file migrated by only the first two
 * migrations, a tampered history, and a migration that fails halfway. The helpers at file scope
 * read state straight from the pool, so the assertions do not depend on the code under test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "db_support.hpp"
#include "utils/helpers/db.hpp"
#include "utils/helpers/migrations.hpp"

namespace oru::db {
namespace {

using test_support::integer_of;
using test_support::ScratchData;
using test_support::text_of;

// One migration as this build must produce it. The entries are in ascending version order, the
// same order load_migrations returns.
struct Expected {
    std::int64_t version;
    const char* description;
    std::size_t length;
    const char* sha384;
};

// The digests every database migrated so far carries; a changed byte breaks them all.
const std::vector<Expected> kExpected = {
    {20230904132151, "c20", 3627,
     "4bf76e0c1e7b2e3c27e7fdbd263b264f505fe6ed1e80ca12a6afd422fcd9a70c4ceabd8fc1424512ce0ea2753dad3"
     "007"},
    {20231027163010, "c23", 79,
     "c6abcefd846d8ac225ea0941121fcf7cab0bfbbc1b3df5a7de21e91f8bbe5e445966d91f242d485aa7ba186059a6a"
     "d82"},
    {20240629094623, "m5", 100,
     "0a6ce6c818b02b76a17ccbb567ab167d47cdc54a9d580b7b7b7d2d9b387a55297a54e3693075ed7bf8ca4bc17fced"
     "d5a"},
    {20240706161306, "m6", 95,
     "f50c926a2d45f982d7ca1a1cd405d6b7f87f25613263da9c5e24c25dcdacac2e68f78b68bf9d325f198c4581f1ad4"
     "840"},
};

// A std::string copy of the table name, so it can be joined into SQL text with +.
const std::string kTable(kMigrationsTable);

TEST(EmbeddedMigrations, AreTheExactStoredTexts) {
    const auto all = load_migrations(embedded_migrations());
    // The count is asserted first so the loop never indexes past the end of kExpected.
    ASSERT_EQ(all.size(), kExpected.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(kExpected[i].description);
        EXPECT_EQ(all[i].version, kExpected[i].version);
        EXPECT_EQ(all[i].description, kExpected[i].description);
        EXPECT_EQ(all[i].sql.size(), kExpected[i].length);
        EXPECT_EQ(to_hex(all[i].checksum), kExpected[i].sha384);
        // Every line, the last included, ends in CR LF.
        EXPECT_TRUE(all[i].sql.ends_with("\r\n"));
        // Visits each '\n' in turn. The ASSERT_GT guards p - 1 against a line feed at byte 0, and
        // a failed ASSERT ends the whole test.
        for (std::size_t p = all[i].sql.find('\n'); p != std::string_view::npos;
             p = all[i].sql.find('\n', p + 1)) {
            ASSERT_GT(p, 0u);
            EXPECT_EQ(all[i].sql[p - 1], '\r') << "bare line feed at byte " << p;
        }
    }
    // The same statements with LF line ends are another text.
    std::string lf(all[0].sql);
    // Removing every CR turns the CR LF text into LF text. A different digest shows that the
    // checksum covers the line ends byte for byte.
    lf.erase(std::remove(lf.begin(), lf.end(), '\r'), lf.end());
    EXPECT_NE(sha384(lf), all[0].checksum);
}

TEST(EmbeddedMigrations, FileNamesMustCarryAVersionAndADescription) {
    // In order, these are a name with no version, an empty version, an empty description, a
    // non-numeric version, and a file that is not .sql.
    for (const char* name : {"c20.sql", "_c20.sql", "2023_.sql", "x1_c20.sql", "1_c20.txt"}) {
        EXPECT_THROW(load_migrations({{name, "SELECT 1;"}}), Failure) << name;
    }
    // Two files with the same version are refused even though their descriptions differ and their
    // SQL is empty.
    EXPECT_THROW(load_migrations({{"1_a.sql", ""}, {"1_b.sql", ""}}), Failure);
    // The input lists 20 before 3. The result puts 3 first, so sorting is by numeric version, not
    // by file-name text, where "20" < "3".
    const auto sorted = load_migrations({{"20_b.sql", ""}, {"3_a.sql", ""}});
    EXPECT_EQ(sorted[0].version, 3);
    EXPECT_EQ(sorted[1].description, "b");
}

struct BookRow {
    std::int64_t version;
    std::string description;
    bool success;
    std::string checksum;
    std::int64_t execution_time;
    std::string installed_on;
};

// Reads every bookkeeping row in version order. A checksum blob becomes hex only when its length
// equals the Checksum size. Any other length becomes a "<size N>" marker, so a wrong-sized blob
// shows up in the failed comparison and is never copied into c.
std::vector<BookRow> bookkeeping(Pool& pool) {
    return pool.fetch_all<BookRow>(
        "SELECT * FROM " + kTable + " ORDER BY version", {}, [](const Row& r) {
            const Blob b = r.blob("checksum");
            Checksum c{};
            if (b.size() == c.size()) std::copy(b.begin(), b.end(), c.begin());
            return BookRow{
                r.integer("version"),
                r.text("description"),
                r.boolean("success"),
                b.size() == c.size() ? to_hex(c) : "<size " + std::to_string(b.size()) + ">",
                r.integer("execution_time"),
                r.text("installed_on")};
        });
}

// Counts sqlite_schema entries of type 'table' with that exact name. A result of 1 means the table
// exists.
bool has_table(Pool& pool, const std::string& name) {
    auto conn = pool.acquire();
    return integer_of(*conn,
                      "SELECT count(*) AS v FROM sqlite_schema WHERE type = 'table' AND "
                      "name = '" +
                          name + "'") == 1;
}

// Gives the first n migrations in version order, as a build that shipped only those would have
// applied them.
std::vector<Migration> first(std::size_t n) {
    auto all = load_migrations(embedded_migrations());
    all.resize(n);
    return all;
}

// Uses run_migrations rather than migrate because only the thrown MigrateError carries the kind.
// If the run succeeds, the test is marked failed and Kind::Execute is returned only so the
// function has a value.
MigrateError::Kind failure_kind(Pool& pool) {
    try {
        run_migrations(pool, load_migrations(embedded_migrations()));
    } catch (const MigrateError& e) {
        return e.kind();
    }
    ADD_FAILURE() << "the run succeeded";
    return MigrateError::Kind::Execute;
}

TEST(Migrate, AFreshFileGetsTheWholeSchemaAndItsBookkeeping) {
    ScratchData data;
    auto pool = data.connect();
    // migrate answers true when every migration was applied or already recorded.
    ASSERT_TRUE(migrate(*pool));

    const auto rows = bookkeeping(*pool);
    ASSERT_EQ(rows.size(), 4u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].version, kExpected[i].version);
        EXPECT_EQ(rows[i].description, kExpected[i].description);
        EXPECT_TRUE(rows[i].success);
        EXPECT_EQ(rows[i].checksum, kExpected[i].sha384);
        EXPECT_GE(rows[i].execution_time, 0);
        // Only the length of installed_on is checked, because its value depends on when the test
        // runs.
        EXPECT_EQ(rows[i].installed_on.size(), 19u) << rows[i].installed_on;
    }
    for (const char* table :
         {"tests", "tests_parameters", "patients", "visits", "visits_tests",
          "visits_tests_parameters", "config", "print_paper_settings", "doctors"}) {
        EXPECT_TRUE(has_table(*pool, table)) << table;
    }
    auto conn = pool->acquire();
    // Seeded rows must exist right after migrating: the locale config entry and a single
    // print_paper_settings row. That row is compared as one JSON array of every column.
    EXPECT_EQ(text_of(*conn, "SELECT value AS v FROM config WHERE key = 'locale'"), "en");
    EXPECT_EQ(text_of(*conn,
                      "SELECT json_array(id, name, name_font_family, name_font_size, description,"
                      " description_font_family, description_font_size, address, phone_number,"
                      " note, show_address, show_phone_number, show_note, mode, margin,"
                      " template_path, brand_color) AS v FROM print_paper_settings"),
              R"([1,"","DEFAULT",46,"","DEFAULT",20,"","","",1,1,0,"Base",0,"","#228be6"])");
    // The schema's double-quoted status texts are string literals.
    EXPECT_EQ(text_of(*conn,
                      "SELECT dflt_value AS v FROM pragma_table_info('visits') "
                      "WHERE name = 'status'"),
              "\"Checking\"");
    // The migrated file is in write-ahead-log journal mode.
    EXPECT_EQ(text_of(*conn, "SELECT journal_mode AS v FROM pragma_journal_mode"), "wal");
}

TEST(Migrate, ASecondStartAppliesNothing) {
    ScratchData data;
    {
        // The first pool lives in its own scope, so it is gone before the file is opened again as
        // a second start.
        auto pool = data.connect();
        ASSERT_TRUE(migrate(*pool));
    }
    auto pool = data.connect();
    const auto before = bookkeeping(*pool);
    ASSERT_TRUE(migrate(*pool));
    const auto after = bookkeeping(*pool);
    ASSERT_EQ(after.size(), 4u);
    for (std::size_t i = 0; i < after.size(); ++i) {
        // Unchanged execution times and install times show that no migration was applied or
        // recorded again.
        EXPECT_EQ(after[i].execution_time, before[i].execution_time);
        EXPECT_EQ(after[i].installed_on, before[i].installed_on);
    }
}

TEST(Migrate, AFileMigratedByAnOlderBuildGetsTheRest) {
    ScratchData data;
    auto pool = data.connect();
    // Two migrations give the file an older schema: the doctors table is absent until migrate
    // applies the remaining two.
    run_migrations(*pool, first(2));
    EXPECT_FALSE(has_table(*pool, "doctors"));
    ASSERT_TRUE(migrate(*pool));
    const auto rows = bookkeeping(*pool);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_TRUE(has_table(*pool, "doctors"));
    auto conn = pool->acquire();
    // brand_color on the row seeded by an early migration shows that the later migrations altered
    // existing data rather than only adding tables.
    EXPECT_EQ(text_of(*conn, "SELECT brand_color AS v FROM print_paper_settings"), "#228be6");
}

TEST(Migrate, RefusesAHistoryThatDoesNotMatchThisBuild) {
    struct Case {
        const char* what;
        const char* tamper;
        MigrateError::Kind kind;
    };
    // The three cases are: a known version with a different checksum gives VersionMismatch, a
    // recorded version this build lacks gives VersionMissing, and a recorded row with success
    // false gives Dirty.
    const std::vector<Case> cases = {
        {"changed checksum", "UPDATE {} SET checksum = zeroblob(48) WHERE version = 20231027163010",
         MigrateError::Kind::VersionMismatch},
        {"unknown version",
         "INSERT INTO {} (version, description, success, checksum, execution_time) "
         "VALUES (20990101000000, 'newer', TRUE, zeroblob(48), 5)",
         MigrateError::Kind::VersionMissing},
        {"failed earlier run", "UPDATE {} SET success = FALSE WHERE version = 20231027163010",
         MigrateError::Kind::Dirty},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchData data;
        auto pool = data.connect();
        run_migrations(*pool, first(2));
        std::string sql = c.tamper;
        // Replaces the first "{}" in the tamper SQL with the bookkeeping table name.
        sql.replace(sql.find("{}"), 2, kTable);
        pool->execute(sql);

        // migrate reports the refusal as false. failure_kind then repeats the run to read the
        // kind, which works because the refusal leaves the history as it was.
        EXPECT_FALSE(migrate(*pool));
        EXPECT_EQ(failure_kind(*pool), c.kind);
        // Nothing after the refusal was tried.
        EXPECT_FALSE(has_table(*pool, "doctors"));
    }
}

TEST(Migrate, AMigrationFailingHalfWayLeavesNothingAndStopsTheRun) {
    ScratchData data;
    auto pool = data.connect();
    // The second file creates b and inserts into it, then creates a again. That third statement
    // fails because migration 1 already made a.
    const std::vector<EmbeddedMigration> files = {
        {"1_base.sql", "CREATE TABLE a (x);\r\n"},
        {"2_broken.sql",
         "CREATE TABLE b (x);\r\nINSERT INTO b VALUES (1);\r\nCREATE TABLE a (x);\r\n"},
        {"3_later.sql", "CREATE TABLE c (x);\r\n"},
    };
    try {
        run_migrations(*pool, load_migrations(files));
        ADD_FAILURE() << "the run succeeded";
    } catch (const MigrateError& e) {
        // The error names the failing migration's version.
        EXPECT_EQ(e.kind(), MigrateError::Kind::Execute);
        EXPECT_EQ(e.version(), 2);
    }
    // a from migration 1 stays. b is gone, so migration 2 was undone as a whole, including its
    // successful statements. c is absent, so the run stopped at the failure.
    EXPECT_TRUE(has_table(*pool, "a"));
    EXPECT_FALSE(has_table(*pool, "b"));
    EXPECT_FALSE(has_table(*pool, "c"));
    const auto rows = bookkeeping(*pool);
    // Only the migration that succeeded has a bookkeeping row. The failed one leaves none, not
    // even one marked unsuccessful.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].version, 1);
    auto conn = pool->acquire();
    // No transaction is left open on a pooled connection after the failure.
    EXPECT_FALSE(conn->in_transaction());
}

}  // namespace
}  // namespace oru::db
