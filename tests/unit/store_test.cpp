/*
 * Unit tests for get_config and set_config against a pool that SetUp connects through ScratchData
 * and migrates for each test. They check the seeded "locale" row, that each key maps to a single
 * row matched case-sensitively, and that a write runs an UPDATE and then an INSERT OR IGNORE with
 * bound values that are never logged. A further test checks that concurrent writers of one key
 * leave one row.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "db_support.hpp"
#include "log_capture.hpp"
#include "utils/helpers/db.hpp"
#include "utils/helpers/migrations.hpp"
#include "utils/helpers/store.hpp"

namespace oru {
namespace {

class ConfigStore : public ::testing::Test {
  protected:
    void SetUp() override {
        pool = data.connect();
        // A failed ASSERT in SetUp stops the test before its body runs, so no check meets an
        // unmigrated schema.
        ASSERT_TRUE(db::migrate(*pool));
    }
    // Ordering by key keeps the comparison stable; "Locale" sorts before "locale" because 'L' is
    // below 'l' in byte order.
    std::vector<std::pair<std::string, std::string>> table() {
        return pool->fetch_all<std::pair<std::string, std::string>>(
            "SELECT key, value FROM config ORDER BY key", {}, [](const db::Row& r) {
                return std::pair{r.text("key"), r.text("value")};
            });
    }
    test_support::ScratchData data;
    std::shared_ptr<db::Pool> pool;
};

TEST_F(ConfigStore, ReadsTheSeededLocaleAndNothingForAnUnknownKey) {
    EXPECT_EQ(get_config(*pool, "locale"), "en");
    EXPECT_EQ(get_config(*pool, "never-stored"), std::nullopt);
    // Key lookup is case-sensitive, so a differently cased key finds nothing.
    EXPECT_EQ(get_config(*pool, "LOCALE"), std::nullopt);
}

TEST_F(ConfigStore, WritesOneRowPerKey) {
    using Table = std::vector<std::pair<std::string, std::string>>;
    struct Step {
        const char* key;
        const char* value;
        Table after;
    };
    // Each step lists the whole table after its write, so a repeated "light" proves rewriting a
    // value adds no row.
    const std::vector<Step> steps = {
        {"theme", "dark", {{"locale", "en"}, {"theme", "dark"}}},
        {"theme", "light", {{"locale", "en"}, {"theme", "light"}}},
        {"theme", "light", {{"locale", "en"}, {"theme", "light"}}},
        {"locale", "ar", {{"locale", "ar"}, {"theme", "light"}}},
        {"Locale", "x", {{"Locale", "x"}, {"locale", "ar"}, {"theme", "light"}}},
        // Texts that would break a statement built by pasting reach the table unchanged.
        {"q'\"?%",
         "v'); DROP TABLE config; --",
         {{"Locale", "x"},
          {"locale", "ar"},
          {"q'\"?%", "v'); DROP TABLE config; --"},
          {"theme", "light"}}},
    };
    for (const auto& s : steps) {
        set_config(*pool, s.key, s.value);
        EXPECT_EQ(table(), s.after) << s.key << " = " << s.value;
        EXPECT_EQ(get_config(*pool, s.key), s.value);
    }
}

TEST_F(ConfigStore, RunsItsTwoStatementsByTextWithoutLoggingValues) {
    test_support::LogCapture capture;
    set_config(*pool, "locale", "secret-ish-value");
    std::vector<std::string> texts;
    for (const auto& r : capture.records()) {
        EXPECT_EQ(r.text.find("secret-ish-value"), std::string::npos);
        // The text is cut after its first ';'; with no ';', npos + 1 wraps to 0 and the entry is
        // empty.
        if (r.target == db::kLogTarget) texts.push_back(r.text.substr(0, r.text.find(';') + 1));
    }
    // The expected order proves the UPDATE runs before the insert.
    EXPECT_EQ(texts, (std::vector<std::string>{
                         R"(UPDATE "config" SET "value" = ? WHERE "key" = ?;)",
                         R"(INSERT OR IGNORE INTO "config" ("key", "value") VALUES(?, ?);)"}));
}

TEST_F(ConfigStore, TwoWritersOfOneKeyLeaveOneRow) {
    // "locale" already exists and "fresh" does not, so both the update path and the insert race
    // are exercised.
    for (const char* key : {"locale", "fresh"}) {
        std::vector<std::thread> writers;
        for (const char* value : {"one", "two"}) {
            writers.emplace_back([&, value] {
                for (int i = 0; i < 50; ++i) set_config(*pool, key, value);
            });
        }
        for (auto& w : writers) w.join();
        const auto stored =
            pool->fetch_all<std::string>("SELECT value FROM config WHERE key = ?", db::params(key),
                                         [](const db::Row& r) { return r.text("value"); });
        ASSERT_EQ(stored.size(), 1u) << key;
        EXPECT_TRUE(stored[0] == "one" || stored[0] == "two") << stored[0];
    }
}

}  // namespace
}  // namespace oru
