#include "utils/helpers/fs.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "utils/panic.hpp"

namespace oru {

namespace {

std::filesystem::path home_dir() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        return home;
    }
    // No HOME (a service environment): the password database still knows the user's home.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] != '\0') {
        return found->pw_dir;
    }
    fail("the user's home folder cannot be resolved");
}

}  // namespace

std::filesystem::path default_local_data_dir() {
    std::filesystem::path base;
    // The XDG rule: a relative XDG_DATA_HOME is invalid and is ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME");
        xdg != nullptr && std::filesystem::path(xdg).is_absolute()) {
        base = xdg;
    } else {
        base = home_dir() / ".local" / "share";
    }
    return base / kAppIdentifier;
}

AppPaths app_paths(const std::filesystem::path& local_data_dir) {
    AppPaths p;
    p.root = local_data_dir / "main";
    p.assets = p.root / "assets";
    p.database = p.root / "database";
    p.database_file = p.database / "database.db";
    p.public_key_file = p.assets / "auth-public-key.pem";
    p.temp = p.root / ".temp";
    return p;
}

void create_app_folders(const AppPaths& paths) {
    for (const auto* folder : {&paths.root, &paths.assets, &paths.database, &paths.temp}) {
        std::error_code ec;
        std::filesystem::create_directories(*folder, ec);
        // create_directories reports success for an existing non-folder on some library
        // versions; a file in the way must stop the start all the same.
        if (!ec && !std::filesystem::is_directory(*folder, ec) && !ec) {
            ec = std::make_error_code(std::errc::not_a_directory);
        }
        if (ec) {
            fail("failed to create the folder " + folder->string() + ": " + ec.message());
        }
    }
}

}  // namespace oru
