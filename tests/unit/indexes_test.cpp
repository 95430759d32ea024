#include <gtest/gtest.h>

#include <string>

#include "db_support.hpp"
#include "utils/helpers/db.hpp"
#include "utils/helpers/indexes.hpp"
#include "utils/helpers/migrations.hpp"

namespace oru::db {
namespace {

using test_support::ScratchData;

std::int64_t count_of(Pool& pool, const std::string& sql) {
    std::int64_t n = -1;
    pool.query_first(sql, {}, [&](const Row& row) { n = row.integer("n"); });
    return n;
}

// The indexes stay outside the migrations' bookkeeping: a file that has them migrates and
// verifies as before, and making them again at the next start changes nothing.
TEST(SupportingIndexes, AreMadeOnceBesideTheMigrationsAndSurviveTheNextStart) {
    ScratchData data;
    {
        auto pool = data.connect();
        ASSERT_TRUE(migrate(*pool));
        ASSERT_TRUE(create_supporting_indexes(*pool));
    }
    auto pool = data.connect();
    EXPECT_TRUE(migrate(*pool));
    EXPECT_TRUE(create_supporting_indexes(*pool));
    EXPECT_EQ(count_of(*pool, R"(SELECT COUNT(*) AS "n" FROM "sqlite_master"
                                 WHERE "type" = 'index' AND "name" LIKE 'ix\_%' ESCAPE '\')"),
              static_cast<std::int64_t>(supporting_index_statements().size()));
    EXPECT_EQ(count_of(*pool, "SELECT COUNT(*) AS \"n\" FROM \"" + std::string(kMigrationsTable) +
                                  "\" WHERE \"success\""),
              4);
}

// Without the tables (the migrations could not run) the start-up goes on: nothing is thrown,
// the answer is false, and nothing is left half made.
TEST(SupportingIndexes, OnAFileWithoutTheSchemaAreRefusedWithoutAFailure) {
    ScratchData data;
    auto pool = data.connect();
    EXPECT_FALSE(create_supporting_indexes(*pool));
    EXPECT_EQ(count_of(*pool, R"(SELECT COUNT(*) AS "n" FROM "sqlite_master")"), 0);
}

}  // namespace
}  // namespace oru::db
