// The application's folder tree under the user's local data folder: where each file lives, and
// the one-time creation of the folders at start.
#pragma once

#include <filesystem>

namespace oru {

// Six paths derived from the application's local data folder; nothing here touches the disk.
struct AppPaths {
    std::filesystem::path root;             // <local data>/main
    std::filesystem::path assets;           // root/assets
    std::filesystem::path database;         // root/database
    std::filesystem::path database_file;    // database/database.db
    std::filesystem::path public_key_file;  // assets/auth-public-key.pem
    std::filesystem::path temp;             // root/.temp
};

inline constexpr const char* kAppIdentifier = "io.quorvantis.oru";

// The per-user data folder joined with the application identifier: $XDG_DATA_HOME when it is
// an absolute path, else ~/.local/share. Resolved anew by every call; fails when there is no
// home folder to fall back on.
std::filesystem::path default_local_data_dir();

AppPaths app_paths(const std::filesystem::path& local_data_dir);

// Creates root, assets, database and temp (in this order) with their missing parents. Folders
// that exist already, and whatever they hold, are left alone. Fails when one cannot be made.
void create_app_folders(const AppPaths& paths);

}  // namespace oru
