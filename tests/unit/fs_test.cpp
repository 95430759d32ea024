/*
 * Tests how the app's folder paths come from a base folder, how the local data folder is picked
 * from XDG_DATA_HOME and HOME, and how those folders are made. EnvVar changes the environment for
 * one scope and restores it on exit, and ScratchData gives each test a throwaway base folder.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "db_support.hpp"
#include "utils/helpers/fs.hpp"
#include "utils/panic.hpp"

namespace oru {
namespace {

// Sets (or, with none, removes) an environment variable for the life of the guard.
class EnvVar {
  public:
    // Keeps any earlier value before changing it, so the destructor can put it back; the last
    // argument 1 lets setenv overwrite an existing value.
    EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    // Puts back the earlier value, or removes the variable when it was unset before the guard.
    ~EnvVar() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    // Only the pointer is kept, so the caller's text must outlive the guard; the string literals
    // used here do.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(AppPaths, DerivesSixPathsAndTouchesNothing) {
    test_support::ScratchData data;
    // A base with non-ASCII characters and a space checks that the parts are joined as given.
    const auto base = data.base() / "données ☃" / kAppIdentifier;
    const auto p = app_paths(base);
    EXPECT_EQ(p.root, base / "main");
    EXPECT_EQ(p.assets, base / "main" / "assets");
    EXPECT_EQ(p.database, base / "main" / "database");
    EXPECT_EQ(p.database_file, base / "main" / "database" / "database.db");
    EXPECT_EQ(p.public_key_file, base / "main" / "assets" / "auth-public-key.pem");
    EXPECT_EQ(p.temp, base / "main" / ".temp");
    EXPECT_EQ(app_paths(base).database_file, p.database_file);
    // app_paths only computes paths: the base folder is never created.
    EXPECT_FALSE(std::filesystem::exists(data.base() / "données ☃"));
}

TEST(AppPaths, TheLocalDataFolderFollowsTheXdgRule) {
    struct Case {
        std::optional<std::string> xdg;
        std::string expected;
    };
    // An absolute XDG_DATA_HOME is used as it is, with the app identifier appended; a relative,
    // empty or unset one falls back to HOME/.local/share plus the identifier.
    const std::vector<Case> cases = {
        {"/srv/data", "/srv/data/io.quorvantis.oru"},
        {"relative/data", "/home/u/.local/share/io.quorvantis.oru"},
        {"", "/home/u/.local/share/io.quorvantis.oru"},
        {std::nullopt, "/home/u/.local/share/io.quorvantis.oru"},
    };
    EnvVar home("HOME", "/home/u");
    for (const auto& c : cases) {
        // Declared inside the loop, so each case's guard restores the variable before the next
        // case sets its own.
        EnvVar xdg("XDG_DATA_HOME", c.xdg);
        EXPECT_EQ(default_local_data_dir(), c.expected) << c.xdg.value_or("<unset>");
    }
}

TEST(AppFolders, AreMadeOnceAndLeftAloneAfterwards) {
    test_support::ScratchData data;
    const auto& p = data.paths();
    create_app_folders(p);
    for (const auto* folder : {&p.root, &p.assets, &p.database, &p.temp}) {
        EXPECT_TRUE(std::filesystem::is_directory(*folder)) << *folder;
    }
    // A file left in a made folder checks that the second call neither throws nor clears what is
    // there.
    std::ofstream(p.assets / "template.png") << "kept";
    EXPECT_NO_THROW(create_app_folders(p));
    std::ifstream in(p.assets / "template.png");
    std::string content;
    in >> content;
    EXPECT_EQ(content, "kept");
}

TEST(AppFolders, AFileInTheWayFails) {
    test_support::ScratchData data;
    // Only the parent is made, so that a regular file can take the name of the root folder.
    std::filesystem::create_directories(data.paths().root.parent_path());
    std::ofstream(data.paths().root) << "a file named main";
    EXPECT_THROW(create_app_folders(data.paths()), Failure);
}

}  // namespace
}  // namespace oru
