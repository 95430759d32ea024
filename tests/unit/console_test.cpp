/*
 * Runs the console binary through the shell, with one input file as its standard input, and checks
 * its exit status, answer lines and standard error. `run_console` writes the input, starts the
 * console on a fresh data folder with in-memory credentials, then gathers the results into a
 * `Run`. Each test checks one behaviour: one answer per request line, each hostile line refused on
 * its own, a migrated WAL database after start-up, and exit status 2 for an unknown option.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app_fixture.hpp"

namespace oru {
namespace {

// `status` is the exit code, or -1 when the process did not exit normally (for example, killed by
// a signal). `out` holds standard output split into lines without their newlines, and `err` holds
// all of standard error.
struct Run {
    int status;
    std::vector<std::string> out;
    std::string err;
};

// Runs the console on `input` in a fresh data folder, with no platform to reach.
Run run_console(const test_support::TempDir& dir, const std::string& input) {
    const auto in = dir.path() / "in.txt", out = dir.path() / "out.txt",
               err = dir.path() / "err.txt";
    // Binary mode passes every byte unchanged, so the NUL byte sent by the hostile-lines test
    // reaches the console.
    std::ofstream(in, std::ios::binary) << input;
    // The shell performs the three redirections, so the console reads and writes plain files
    // instead of a terminal.
    const std::string cmd = std::string(ORU_CONSOLE_BIN) + " --data-dir '" +
                            (dir.path() / "data").string() + "' --credentials memory < '" +
                            in.string() + "' > '" + out.string() + "' 2> '" + err.string() + "'";
    const int raw = std::system(cmd.c_str());
    // `std::system` returns a wait status, not an exit code, so it is decoded here.
    Run run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, {}, {}};
    std::ifstream o(out);
    for (std::string line; std::getline(o, line);) run.out.push_back(line);
    std::stringstream e;
    e << std::ifstream(err).rdbuf();
    run.err = e.str();
    return run;
}

TEST(Console, OneAnswerLinePerRequestLine) {
    test_support::TempDir dir;
    const auto run =
        run_console(dir,
                    "{\"command\":\"tests_list_all\"}\n"
                    "not json\n"
                    "[1,2]\n"
                    "{\"command\":\"no_such_command\",\"args\":{}}\n"
                    "{\"command\":\"set_locale\",\"args\":{\"locale\":\"kr\"}}\n"
                    "{\"command\":\"tests_list_all\",\"args\":{}}");  // no final newline
    EXPECT_EQ(run.status, 0);
    // Six requests give six answers, even for non-JSON, a JSON array and a last line with no
    // newline. Standard error is printed when the count is wrong.
    ASSERT_EQ(run.out.size(), 6u) << run.err;
    EXPECT_EQ(run.out[0], R"({"ok":[]})");
    EXPECT_TRUE(run.out[1].starts_with(R"({"error":)"));
    EXPECT_TRUE(run.out[2].starts_with(R"({"error":)"));
    EXPECT_EQ(run.out[3], R"({"error":"Command no_such_command not found"})");
    EXPECT_EQ(
        run.out[4],
        R"({"error":"invalid args `locale` for command `set_locale`: unknown variant `kr`, expected `en` or `ar`"})");
    EXPECT_EQ(run.out[5], R"({"ok":[]})");
    // Warnings and log records never mix with the answers.
    for (const auto& line : run.out) EXPECT_EQ(line.find("warning"), std::string::npos) << line;
}

// Lines that once ended the console or were cut short: each gets its one refusal and the
// console goes on.
TEST(Console, HostileLinesAreRefusedOneByOne) {
    test_support::TempDir dir;
    // 30000 nested arrays go far past the 512-level limit named in the expected refusal.
    const std::string deep = std::string(30000, '[') + std::string(30000, ']');
    const auto run =
        run_console(dir, "{\"command\":\"app_data\",\"x\":1e400}\n" +
                             ("{\"command\":\"set_locale\",\"args\":{\"locale\":" + deep + "}}\n") +
                             std::string("{\"command\":\"tests_list_all\"}") + '\0' +
                             "{\"command\":\"x\"}\n" + "{\"command\":\"tests_list_all\"}\n");
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.out.size(), 4u) << run.err;
    EXPECT_EQ(
        run.out[0],
        R"({"error":"request is not JSON (number out of range at line 1 column 31): expected {\"command\": NAME, \"args\": {...}}"})");
    EXPECT_EQ(
        run.out[1],
        R"({"error":"request is not JSON (nested deeper than 512 levels): expected {\"command\": NAME, \"args\": {...}}"})");
    EXPECT_EQ(run.out[2],
              R"({"error":"request holds a NUL byte: a request is one line of JSON text"})");
    EXPECT_EQ(run.out[3], R"({"ok":[]})");
}

TEST(Console, CreatesAMigratedDatabaseInWalMode) {
    test_support::TempDir dir;
    // With empty input the console still creates and migrates the database, then exits without
    // answering.
    const auto run = run_console(dir, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.empty());
    const auto file = dir.path() / "data" / kAppIdentifier / "main" / "database" / "database.db";
    ASSERT_TRUE(std::filesystem::exists(file));
    auto conn = db::Connection::open(file, false);
    std::string mode;
    std::int64_t migrations = 0;
    conn->query("PRAGMA journal_mode", {},
                [&](const db::Row& r) { mode = r.text("journal_mode"); });
    conn->query("SELECT COUNT(*) AS n FROM _schema_migrations WHERE success", {},
                [&](const db::Row& r) { migrations = r.integer("n"); });
    EXPECT_EQ(mode, "wal");
    EXPECT_EQ(migrations, 4);
}

TEST(Console, RefusesUnknownOptions) {
    const int raw =
        std::system((std::string(ORU_CONSOLE_BIN) + " --bogus </dev/null 2>/dev/null").c_str());
    // Input comes from /dev/null, so the console cannot wait for a request.
    EXPECT_EQ(WEXITSTATUS(raw), 2);
}

}  // namespace
}  // namespace oru
