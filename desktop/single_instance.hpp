// One running copy per user: the first process listens on a Unix socket in a private folder;
// a later process hands its argument list and working folder to it and ends. Both sides check
// with SO_PEERCRED that the other end belongs to the same user, and `flock` on a lock file
// beside the socket makes connect-or-bind one step, so simultaneous starts elect one primary
// and a socket left behind by a killed process is replaced.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "desktop/app.hpp"

namespace desktop {

struct Launch {
    std::vector<std::string> args;  // the program path first
    std::string cwd;
};

class SingleInstance {
  public:
    using OnSecond = std::function<void(Launch)>;

    // `$XDG_RUNTIME_DIR` when set, else "/tmp/<app_id>-<uid>".
    static std::filesystem::path default_dir(const std::string& app_id);

    // Becomes the primary copy (the result listens on the default GLib main context and calls
    // `on_second`, on that context's thread, for each later launch) or hands `self` to the
    // running primary and answers nullptr. Throws desktop::Error when the folder is not a
    // private folder of this user (made 0700 when missing) or the socket cannot be used.
    static std::unique_ptr<SingleInstance> acquire(const std::filesystem::path& dir,
                                                   const std::string& app_id, const Launch& self,
                                                   OnSecond on_second);

    // The launch of this process: its arguments and working folder.
    static Launch current_launch(int argc, char** argv);

    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    const std::filesystem::path& socket_path() const { return socket_path_; }

  private:
    SingleInstance(std::filesystem::path socket_path, int listen_fd, OnSecond on_second);
    struct Listener;
    std::filesystem::path socket_path_;
    std::unique_ptr<Listener> listener_;
};

namespace plugins {

// While the application is built: becomes the primary copy, or hands this launch (arguments and
// working folder) to the running copy and ends the process with status 0. In the running copy
// `on_second` runs on the main thread for each later launch. The folder is
// SingleInstance::default_dir(identifier).
using OnSecondLaunch = std::function<void(App&, Launch)>;
Plugin single_instance(OnSecondLaunch on_second);

}  // namespace plugins

}  // namespace desktop
