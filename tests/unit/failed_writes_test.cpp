// Writes whose statements fail because the database failed (read-only, full, locked past the
// busy wait) are rejected through the failure course, with nothing stored and nothing lost;
// the skips the commands make on purpose (a taken name or id, an unknown id) still answer null.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "log_capture.hpp"
#include "utils/panic.hpp"
#include "visits_support.hpp"

namespace oru {
namespace {

const std::string kFailed(kCommandFailedText);

Json parameter(const std::string& id, const std::string& name) {
    return {{"id", id},
            {"fieldType", "Numeric"},
            {"name", name},
            {"unit", "g/dL"},
            {"normal", {{"min", 1.0}, {"max", 2.0}}},
            {"choices", Json::array()}};
}

Json catalogue_test(const std::string& id, const std::string& name) {
    return {
        {"id", id}, {"name", name}, {"price", 100}, {"parameters", {parameter(id + "-p", "Hb")}}};
}

struct WriteCase {
    const char* command;
    Json args;
    bool grows;  // needs new pages, so a full database refuses it
};

// Every write command of the catalogue and the visits, on the rows the fixture stores.
std::vector<WriteCase> write_cases() {
    Json fifty = Json::array();
    for (int i = 0; i < 50; ++i) {
        fifty.push_back(catalogue_test("batch-" + std::to_string(i), "Batch " + std::to_string(i)));
    }
    const std::string long_note(200000, 'n');
    return {
        {"tests_create", {{"data", catalogue_test("t-new", "New")}}, true},
        {"tests_create_many", {{"data", fifty}}, true},
        {"tests_update", {{"data", catalogue_test("t-1", "Renamed")}}, false},
        {"tests_delete", {{"id", "t-1"}}, false},
        {"visits_create",
         {{"id", "v-new"},
          {"patientId", "p-1"},
          {"requestedBy", std::string(100000, 'r')},
          {"requestedTests", Json::array()}},
         true},
        {"visits_add_test", {{"visitId", "v-1"}, {"testId", "t-1"}}, true},
        {"visits_delete_test", {{"visitTestId", "vt-1"}}, false},
        {"visits_set_note", {{"id", "v-1"}, {"note", long_note}}, true},
        {"visits_set_price", {{"id", "v-1"}, {"price", 5}}, false},
        {"visits_set_parameter_value", {{"visitTestParameterId", "vtp-1"}, {"value", "4"}}, false},
        {"visits_set_parameter_normal",
         {{"visitTestParameterId", "vtp-1"}, {"normal", {{"min", 0.0}, {"max", 9.0}}}},
         false},
        {"visits_close", {{"id", "v-1"}}, false},
    };
}

class FailedWriteTest : public test_support::VisitsFixture {
  protected:
    void SetUp() override {
        install_panic_hook();
        VisitsFixture::SetUp();
        add_patient("p-1", "Sara Haddad");
        add_test("t-1", "CBC", 7500, {{"cp-1", "Numeric", "Hb", "g/dL", "[1,5]", "[]"}});
        add_visit("v-1", "p-1", "2024-01-01T00:00:00+00:00");
        pool().execute(R"(INSERT INTO "visits_tests" ("id", "visit_id", "test_id", "price")
                          VALUES ('vt-1', 'v-1', 't-1', 7500);)");
        pool().execute(R"(INSERT INTO "visits_tests_parameters" ("id", "visit_test_id",
                              "field_type", "name", "unit", "normal", "choices", "value")
                          VALUES ('vtp-1', 'vt-1', 'Numeric', 'Hb', 'g/dL', '[1,5]', '[]', '3');)");
    }

    // One connection, so that a setting of the connection holds for every command.
    db::PoolOptions pool_options() override {
        db::PoolOptions options;
        options.max_connections = 1;
        return options;
    }

    // Every stored row of the tables the writes touch, in storage order.
    std::string stored() {
        return text(R"(SELECT
            (SELECT COALESCE(group_concat(id || '|' || name || '|' || price, ';'), '') FROM "tests")
            || '#' || (SELECT COALESCE(group_concat(id || '|' || name, ';'), '')
                       FROM "tests_parameters")
            || '#' || (SELECT COALESCE(group_concat(id || '|' || price || '|' || status || '|'
                                                    || length(note) || '|' || requested_by, ';'), '')
                       FROM "visits")
            || '#' || (SELECT COALESCE(group_concat(id, ';'), '') FROM "visits_tests")
            || '#' || (SELECT COALESCE(group_concat(id || '|' || value || '|' || normal, ';'), '')
                       FROM "visits_tests_parameters") AS v;)");
    }

    // The call is rejected with the fixed text, the failure hook wrote one record, and nothing
    // of the stored rows changed.
    void expect_rejected(const WriteCase& c, const std::string& before) {
        test_support::LogCapture capture;
        const auto out = call(c.command, c.args);
        EXPECT_FALSE(out.ok) << c.command;
        EXPECT_EQ(out.payload, kFailed) << c.command;
        std::size_t failures = 0;
        for (const auto& r : capture.records()) failures += r.target == "oru_lib::utils::panic";
        EXPECT_EQ(failures, 1u) << c.command;
        EXPECT_EQ(stored(), before) << c.command;
    }
};

TEST_F(FailedWriteTest, AReadOnlyDatabaseRejectsEveryWrite) {
    const std::string before = stored();
    pool().execute("PRAGMA query_only = ON;");
    for (const auto& c : write_cases()) expect_rejected(c, before);
    pool().execute("PRAGMA query_only = OFF;");
    EXPECT_EQ(stored(), before);
}

TEST_F(FailedWriteTest, TheDeliberateSkipsStillAnswerNull) {
    const std::string before = stored();
    const WriteCase skips[] = {
        {"tests_create", {{"data", catalogue_test("t-other", "CBC")}}, false},     // a taken name
        {"tests_create", {{"data", catalogue_test("t-1", "Other")}}, false},       // a taken id
        {"tests_update", {{"data", catalogue_test("t-none", "Nothing")}}, false},  // no such test
        {"visits_create",
         {{"id", "v-1"},
          {"patientId", "p-1"},
          {"requestedBy", ""},
          {"requestedTests", Json::array()}},
         false},  // a taken id
        {"visits_create",
         {{"id", "v-9"},
          {"patientId", "nobody"},
          {"requestedBy", ""},
          {"requestedTests", Json::array()}},
         false},  // an unknown patient
        {"visits_add_test", {{"visitId", "no-visit"}, {"testId", "t-1"}}, false},
        {"visits_add_test", {{"visitId", "v-1"}, {"testId", "no-test"}}, false},
    };
    for (const auto& c : skips) {
        const auto out = call(c.command, c.args);
        EXPECT_TRUE(out.ok) << c.command << " " << c.args.dump();
        EXPECT_EQ(out.payload, "null") << c.command << " " << c.args.dump();
    }
    EXPECT_EQ(stored(), before);
}

// The data folder on a small file system of its own (a private mount), filled up: the writes
// that need room fail with a full disk. Skipped where the machine allows no such mount.
class FullDiskTest : public FailedWriteTest {
  protected:
    void SetUp() override {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, "size=16m") != 0) {
            GTEST_SKIP() << "no private small mount on this machine: the full disk is not tried";
        }
        mounted_ = true;
        FailedWriteTest::SetUp();
    }
    void TearDown() override {
        // Detached at once; the folder beneath is removed with the fixture.
        if (mounted_) umount2(dir_.path().c_str(), MNT_DETACH);
    }

    // Fills the file system to its last byte.
    void fill() {
        std::ofstream filler(dir_.path() / "filler", std::ios::binary);
        const std::string block(64 * 1024, 'f');
        while (filler.write(block.data(), block.size())) filler.flush();
        filler.clear();
        for (int i = 0; i < 64 * 1024 && filler.put('f'); ++i) filler.flush();
    }
    void make_room() { std::filesystem::remove(dir_.path() / "filler"); }

    bool mounted_ = false;
};

TEST_F(FullDiskTest, AFullDiskRejectsTheWritesThatNeedRoom) {
    const std::string before = stored();
    const std::string big(1 << 20, 'x');  // more than the write-ahead log already holds
    Json batch = Json::array();
    for (int i = 0; i < 50; ++i) {
        batch.push_back(
            catalogue_test("b-" + std::to_string(i), std::to_string(i) + big.substr(0, 20000)));
    }
    const WriteCase cases[] = {
        {"tests_create", {{"data", catalogue_test("t-new", big)}}, true},
        {"tests_create_many", {{"data", batch}}, true},
        {"visits_create",
         {{"id", "v-new"},
          {"patientId", "p-1"},
          {"requestedBy", big},
          {"requestedTests", Json::array()}},
         true},
        {"visits_set_note", {{"id", "v-1"}, {"note", big}}, true},
    };
    fill();
    for (const auto& c : cases) expect_rejected(c, before);
    make_room();
    EXPECT_EQ(stored(), before);
    // With room again, the same writes are done.
    ASSERT_TRUE(call("tests_create", Json{{"data", catalogue_test("t-new", "New")}}).ok);
    EXPECT_EQ(ok("tests_retrieve", Json{{"id", "t-new"}})["name"], "New");
}

// Another connection holds the write lock longer than the busy wait (5 s): each write waits it
// out and is rejected. The writes run at once, so the test waits about one busy wait.
class LockedDatabaseTest : public FailedWriteTest {
  protected:
    db::PoolOptions pool_options() override { return {}; }
};

TEST_F(LockedDatabaseTest, AWriteLockHeldPastTheBusyWaitRejectsTheWrites) {
    const std::string before = stored();
    auto holder = db::Connection::open(paths().database_file, false);
    holder->execute("BEGIN IMMEDIATE;");
    const char* commands[] = {"tests_create",    "tests_create_many", "visits_create",
                              "visits_set_note", "visits_add_test",   "tests_delete"};
    std::vector<WriteCase> cases;
    for (const auto& c : write_cases()) {
        for (const char* name : commands) {
            if (std::string(c.command) == name) cases.push_back(c);
        }
    }
    std::vector<std::future<test_support::Outcome>> outs;
    for (const auto& c : cases) {
        outs.push_back(std::async(std::launch::async, [&] { return call(c.command, c.args); }));
    }
    for (std::size_t i = 0; i < outs.size(); ++i) {
        const auto out = outs[i].get();
        EXPECT_FALSE(out.ok) << cases[i].command;
        EXPECT_EQ(out.payload, kFailed) << cases[i].command;
    }
    holder->execute("ROLLBACK;");
    EXPECT_EQ(stored(), before);
}

}  // namespace
}  // namespace oru
