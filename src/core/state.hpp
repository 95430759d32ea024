// The application handle every command receives, and `AppState`, the one registered state.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace oru {

namespace db {
class Pool;
}
class CredentialStore;

// The only state registered with the application: the database connection pool.
struct AppState {
    std::shared_ptr<db::Pool> pool;
};

// Shows a warning to the user without waiting (a message box in the window, a line on
// standard error in the console).
using WarningSink = std::function<void(const std::string& text)>;

class App {
  public:
    // `local_data_dir` is the application's local data folder (…/io.quorvantis.oru).
    App(std::filesystem::path local_data_dir, std::shared_ptr<CredentialStore> credentials,
        WarningSink warn);

    const std::filesystem::path& local_data_dir() const { return local_data_dir_; }
    CredentialStore& credentials() const { return *credentials_; }
    void warn(const std::string& text) const;

    // Registers the state once; a second registration is a programmer error.
    void manage(AppState state);
    // The registered state; a failure of the calling task when nothing is registered yet.
    const AppState& state() const;
    // The registered state's connection pool; fails as `state` does.
    db::Pool& pool() const { return *state().pool; }

  private:
    std::filesystem::path local_data_dir_;
    std::shared_ptr<CredentialStore> credentials_;
    WarningSink warn_;
    std::shared_ptr<const AppState> state_;
    std::atomic<bool> managed_{false};
};

}  // namespace oru
