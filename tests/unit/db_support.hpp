// A scratch data folder for database tests: a fresh temporary folder with the application's
// paths inside it, removed with everything in it. Also reads of one value for assertions.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <sqlite3.h>

#include "utils/helpers/db.hpp"
#include "utils/helpers/fs.hpp"

namespace oru::test_support {

class ScratchData {
  public:
    ScratchData() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "oru-db-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        base_ = pattern;
        paths_ = app_paths(base_ / kAppIdentifier);
    }
    ~ScratchData() {
        std::error_code ec;
        std::filesystem::remove_all(base_, ec);
    }
    ScratchData(const ScratchData&) = delete;
    ScratchData& operator=(const ScratchData&) = delete;

    const std::filesystem::path& base() const { return base_; }
    const AppPaths& paths() const { return paths_; }

    // Folders made and the pool opened as the start-up does it.
    std::shared_ptr<db::Pool> connect(db::PoolOptions options = {}) const {
        create_app_folders(paths_);
        return connect_database(paths_, options);
    }

  private:
    std::filesystem::path base_;
    AppPaths paths_;
};

inline std::string text_of(db::Connection& conn, const std::string& sql) {
    std::optional<std::string> out;
    conn.query_first(sql, {}, [&](const db::Row& row) {
        out = row.type("v") == SQLITE_NULL ? "<null>" : row.text("v");
    });
    return out.value_or("<no row>");
}

inline std::int64_t integer_of(db::Connection& conn, const std::string& sql) {
    std::optional<std::int64_t> out;
    conn.query_first(sql, {}, [&](const db::Row& row) { out = row.integer("v"); });
    if (!out) throw std::runtime_error("no row: " + sql);
    return *out;
}

}  // namespace oru::test_support
