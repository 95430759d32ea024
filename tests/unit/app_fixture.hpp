// A migrated database in a temporary data folder, with the stored visit counts the start-up
// makes beside the schema (the supporting indexes are left to the tests that want them), and
// the real dispatcher over the one command list: commands are called exactly as the interface
// calls them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "core/dispatch.hpp"
#include "core/handlers.hpp"
#include "core/state.hpp"
#include "utils/helpers/credentials.hpp"
#include "utils/helpers/db.hpp"
#include "utils/helpers/fs.hpp"
#include "utils/helpers/migrations.hpp"
#include "utils/helpers/visit_counts.hpp"

namespace oru::test_support {

struct Outcome {
    bool taken = true;    // false: the name is not a command
    bool ok = false;      // resolved (true) or rejected (false)
    std::string payload;  // the reply's JSON text, or the rejection text
    Json json() const { return Json::parse(payload); }
};

// A fresh folder under the system's temporary folder, removed with its content.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "oru-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

class AppFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        local_data_ = dir_.path() / kAppIdentifier;
        paths_ = app_paths(local_data_);
        create_app_folders(paths_);
        pool_ = connect_database(paths_, pool_options());
        ASSERT_TRUE(migrate(*pool_));
        ASSERT_TRUE(db::keep_visit_counts(*pool_));
        app_ = std::make_shared<App>(local_data_, credentials(), nullptr);
        app_->manage(AppState{pool_});
        dispatcher_ =
            std::make_unique<Dispatcher>(command_list(), app_, std::make_shared<TaskPool>(10));
    }

    // The options of the pool the App gets; a fixture may override them.
    virtual db::PoolOptions pool_options() { return {}; }

    // The credential store the App gets (an empty one in memory); a fixture may override it.
    virtual std::shared_ptr<CredentialStore> credentials() {
        return std::make_shared<MemoryCredentialStore>();
    }

    // The arguments are moved into the call, as the channel hands them over: never copied.
    Outcome call(const std::string& name, Json args = Json::object()) {
        auto done = std::make_shared<std::promise<Outcome>>();
        auto future = done->get_future();
        Call c{name, std::move(args), Reply([done](bool ok, std::string payload) {
                   done->set_value({true, ok, std::move(payload)});
               })};
        if (!dispatcher_->invoke(c)) {
            c.reply.reject(not_found_text(name));
            auto out = future.get();
            out.taken = false;
            return out;
        }
        return future.get();
    }
    Outcome call(const std::string& name, const char* json) {
        return call(name, Json::parse(json));
    }

    // Resolves and gives the reply; fails the test on a rejection.
    Json ok(const std::string& name, const Json& args = Json::object()) {
        auto out = call(name, args);
        EXPECT_TRUE(out.ok) << name << ": " << out.payload;
        return out.ok ? out.json() : Json();
    }

    db::Pool& pool() { return *pool_; }

    // Reads of one stored value for assertions: the column "n" of a count (-1 without a row),
    // the column "v" of a text ("<no row>" without a row).
    std::int64_t count(const std::string& sql, const std::vector<db::Value>& values = {}) {
        std::int64_t n = -1;
        pool().query_first(sql, values, [&](const db::Row& r) { n = r.integer("n"); });
        return n;
    }
    std::string text(const std::string& sql, const std::vector<db::Value>& values = {}) {
        std::string out = "<no row>";
        pool().query_first(sql, values, [&](const db::Row& r) { out = r.text("v"); });
        return out;
    }
    const App& app() { return *app_; }
    const AppPaths& paths() { return paths_; }

    TempDir dir_;
    std::filesystem::path local_data_;
    AppPaths paths_;
    std::shared_ptr<db::Pool> pool_;
    std::shared_ptr<App> app_;
    std::unique_ptr<Dispatcher> dispatcher_;
};

}  // namespace oru::test_support
