// The console killed with SIGKILL at random moments while it stores batches of tests and single
// patients, then started again on the same folder: after each kill the file is intact, its
// migration records are whole, every acknowledged write is there and no batch is there in part.
// `ORU_CRASH_ROUNDS` sets the number of kills (3 by default); `ORU_CRASH_SEED` replays a run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app_fixture.hpp"
#include "utils/helpers/db.hpp"
#include "utils/helpers/fs.hpp"
#include "utils/helpers/migrations.hpp"

extern char** environ;

namespace oru {
namespace {

constexpr int kBatchSize = 10;

// A running console with its standard input and output as pipes; standard error goes to a
// file, so that a record it writes never blocks it.
class Console {
  public:
    Console(const std::filesystem::path& data_dir, const std::filesystem::path& err_file) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
            throw std::runtime_error("no pipe");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
        const std::string dir = data_dir.string();
        const char* argv[] = {ORU_CONSOLE_BIN, "--data-dir", dir.c_str(),
                              "--credentials", "memory",     nullptr};
        const int spawned = posix_spawn(&pid_, ORU_CONSOLE_BIN, &actions, nullptr,
                                        const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        in_ = in[1];
        out_ = out[0];
        if (spawned != 0) throw std::runtime_error("the console did not start");
    }
    ~Console() {
        close_input();
        if (out_ >= 0) close(out_);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    // Writes one request line; false once the console is gone.
    bool send(const std::string& line) {
        std::string text = line + '\n';
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = write(in_, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    // The next whole answer line; none at the end of the output (a line cut short by the kill
    // is no answer).
    std::optional<std::string> next_line() {
        for (;;) {
            if (const auto end = buffer_.find('\n'); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            char chunk[4096];
            const ssize_t n = read(out_, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }
    void close_input() {
        if (in_ >= 0) close(in_);
        in_ = -1;
    }
    // How the process ended.
    int wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }
    void kill_now() { kill(pid_, SIGKILL); }

  private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    std::string buffer_;
};

// The n-th write of a round: even ones store a batch of tests, odd ones one patient.
struct Write {
    std::string key;  // the batch's name prefix, or the patient's id
    bool batch;
    std::string line;
};

Write make_write(int round, int n) {
    const std::string key = "r" + std::to_string(round) + "-w" + std::to_string(n);
    if (n % 2 == 0) {
        Json tests = Json::array();
        for (int i = 0; i < kBatchSize; ++i) {
            const std::string id = key + "-" + std::to_string(i);
            tests.push_back({{"id", id},
                             {"name", id},
                             {"price", 100 + i},
                             {"parameters",
                              {{{"id", id + "-p"},
                                {"fieldType", "Numeric"},
                                {"name", "Hb"},
                                {"unit", "g/dL"},
                                {"normal", {{"min", 1.0}, {"max", 2.0}}},
                                {"choices", Json::array()}}}}});
        }
        return {key, true,
                Json{{"command", "tests_create_many"}, {"args", {{"data", tests}}}}.dump()};
    }
    const Json patient = {
        key, "Crash " + key, "Male", "2000-01-01T00:00:00Z", "", "", "Married", "", "", "No", "No"};
    return {key, false, Json{{"command", "patients_create"}, {"args", {{"data", patient}}}}.dump()};
}

int setting(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::atoi(text) : fallback;
}

std::int64_t count(db::Connection& conn, const std::string& sql, const std::string& value) {
    std::int64_t n = -1;
    conn.query_first(sql, db::params(value), [&](const db::Row& row) { n = row.integer("n"); });
    return n;
}

// The file as the last kill left it: intact, its migrations a whole prefix of this build's (all
// of them when `migrated`), every acknowledged write stored, every batch whole or absent.
void check_file(const std::filesystem::path& file, const std::map<std::string, Write>& writes,
                const std::map<std::string, bool>& acknowledged, bool migrated) {
    const bool any_acknowledged = std::any_of(acknowledged.begin(), acknowledged.end(),
                                              [](const auto& entry) { return entry.second; });
    if (!std::filesystem::exists(file)) {
        ASSERT_FALSE(any_acknowledged) << "acknowledged writes but no database file";
        return;
    }
    auto conn = db::Connection::open(file, /*create=*/false);
    std::string integrity;
    conn->query("PRAGMA integrity_check;", {},
                [&](const db::Row& row) { integrity += row.text("integrity_check") + ";"; });
    EXPECT_EQ(integrity, "ok;");

    const auto expected = db::load_migrations(db::embedded_migrations());
    std::vector<std::pair<std::int64_t, bool>> records;
    bool has_table = false;
    conn->query_first("SELECT COUNT(*) AS n FROM sqlite_master WHERE name = '_schema_migrations';",
                      {}, [&](const db::Row& row) { has_table = row.integer("n") == 1; });
    if (has_table) {
        conn->query(
            "SELECT version, success, checksum FROM _schema_migrations ORDER BY version;", {},
            [&](const db::Row& row) {
                const auto i = records.size();
                const auto checksum = row.blob("checksum");
                const bool same =
                    i < expected.size() && row.integer("version") == expected[i].version &&
                    checksum.size() == expected[i].checksum.size() &&
                    std::equal(checksum.begin(), checksum.end(), expected[i].checksum.begin());
                records.push_back({row.integer("version"), row.integer("success") == 1 && same});
            });
    }
    for (const auto& [version, sound] : records) {
        EXPECT_TRUE(sound) << "migration " << version;
    }
    if (migrated || any_acknowledged) {
        EXPECT_EQ(records.size(), expected.size());
    }
    if (records.size() < expected.size()) return;  // killed before the schema was whole

    for (const auto& [key, write] : writes) {
        const auto ack = acknowledged.find(key);
        std::int64_t stored = 0;
        if (write.batch) {
            stored = count(
                *conn, R"(SELECT COUNT(*) AS n FROM "tests" WHERE "name" LIKE ? || '-%';)", key);
            const auto parameters = count(
                *conn, R"(SELECT COUNT(*) AS n FROM "tests_parameters" WHERE "id" LIKE ? || '-%';)",
                key);
            EXPECT_TRUE(stored == 0 || stored == kBatchSize) << key << " stored in part";
            EXPECT_EQ(parameters, stored) << key;
        } else {
            stored = count(*conn, R"(SELECT COUNT(*) AS n FROM "patients" WHERE "id" = ?;)", key);
        }
        if (ack != acknowledged.end() && ack->second) {
            EXPECT_GT(stored, 0) << key << " was acknowledged and is lost";
        }
    }
}

TEST(CrashSafety, KilledConsoleLosesNoAcknowledgedWrite) {
    const int rounds = setting("ORU_CRASH_ROUNDS", 3);
    const unsigned seed = static_cast<unsigned>(setting("ORU_CRASH_SEED", std::random_device{}()));
    SCOPED_TRACE("ORU_CRASH_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);
    // One kill in four lands at any moment of the start-up (its migrations among them); the
    // others up to 0.3 s after the first answer, while writes go on. The last round is one of
    // those when no round before it was, so that a run always has acknowledged writes to check.
    std::uniform_int_distribution<int> quarter(0, 3);
    std::uniform_int_distribution<int> startup_ms(0, 500);
    std::uniform_int_distribution<int> writing_ms(0, 300);

    test_support::TempDir dir;
    const auto data_dir = dir.path() / "data";
    const auto file = app_paths(data_dir / kAppIdentifier).database_file;
    std::map<std::string, Write> writes;
    std::map<std::string, bool> acknowledged;
    bool killed_while_writing = false;
    signal(SIGPIPE, SIG_IGN);

    for (int round = 0; round < rounds; ++round) {
        Console console(data_dir, dir.path() / "console.err");
        std::atomic<bool> stop{false};
        std::mutex lock;
        std::vector<Write> sent;
        // Writes as fast as the console takes them, until it is gone.
        std::thread writer([&] {
            for (int n = 0; !stop; ++n) {
                Write write = make_write(round, n);
                {
                    std::lock_guard<std::mutex> guard(lock);
                    sent.push_back(write);
                }
                if (!console.send(write.line)) return;
            }
        });
        std::vector<std::string> answers;
        std::promise<void> answered;
        std::thread reader([&] {
            while (auto line = console.next_line()) {
                answers.push_back(*line);
                if (answers.size() == 1) answered.set_value();
            }
        });
        const bool at_startup =
            quarter(random) == 0 && (round + 1 < rounds || killed_while_writing);
        if (at_startup) {
            std::this_thread::sleep_for(std::chrono::milliseconds(startup_ms(random)));
        } else {
            killed_while_writing = true;
            // A console that never answers is killed too, and its round fails below.
            answered.get_future().wait_for(std::chrono::seconds(60));
            std::this_thread::sleep_for(std::chrono::milliseconds(writing_ms(random)));
        }
        console.kill_now();
        const int status = console.wait();
        stop = true;
        console.close_input();
        writer.join();
        reader.join();
        // Still running when killed: nothing else ended it first.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

        ASSERT_LE(answers.size(), sent.size());
        for (std::size_t i = 0; i < sent.size(); ++i) {
            writes[sent[i].key] = sent[i];
            const bool ok = i < answers.size() && answers[i] == R"({"ok":null})";
            if (i < answers.size()) {
                EXPECT_TRUE(ok) << sent[i].key << ": " << answers[i];
            }
            acknowledged[sent[i].key] = ok;
        }
        check_file(file, writes, acknowledged, /*migrated=*/false);
        if (HasFatalFailure()) return;
    }

    // A last start on the killed file: it opens, migrates nothing more and lists every test.
    Console console(data_dir, dir.path() / "console.err");
    ASSERT_TRUE(console.send(R"({"command":"tests_list_all"})"));
    const auto listed = console.next_line();
    console.close_input();
    EXPECT_EQ(console.wait(), 0);
    ASSERT_TRUE(listed && listed->starts_with(R"({"ok":)")) << listed.value_or("no answer");
    check_file(file, writes, acknowledged, /*migrated=*/true);
    std::size_t stored_tests = 0;
    {
        auto conn = db::Connection::open(file, false);
        conn->query_first(R"(SELECT COUNT(*) AS n FROM "tests";)", {}, [&](const db::Row& row) {
            stored_tests = static_cast<std::size_t>(row.integer("n"));
        });
    }
    EXPECT_EQ(Json::parse(listed->substr(6, listed->size() - 7)).size(), stored_tests);
    const auto acked = std::count_if(acknowledged.begin(), acknowledged.end(),
                                     [](const auto& entry) { return entry.second; });
    EXPECT_GT(acked, 0) << "no write was acknowledged before its kill";
    std::printf("%d kills, %zu writes acknowledged of %zu sent, %zu tests stored\n", rounds,
                static_cast<std::size_t>(acked), writes.size(), stored_tests);
}

}  // namespace
}  // namespace oru
