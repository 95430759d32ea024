/*
 * Holds the handle's injected services and publishes AppState once: manage stores the pointer and
 * then sets managed_ with release order, and state reads the flag with acquire order, so a reader
 * that sees true also sees the pointer.
 */
#include "core/state.hpp"

#include <cassert>

#include "utils/panic.hpp"

namespace oru {

App::App(std::filesystem::path local_data_dir, std::shared_ptr<CredentialStore> credentials,
         WarningSink warn)
    : local_data_dir_(std::move(local_data_dir)),
      credentials_(std::move(credentials)),
      warn_(std::move(warn)) {}

void App::warn(const std::string& text) const {
    if (warn_) warn_(text);
}

void App::manage(AppState state) {
    assert(!managed_.load() && "AppState is registered once");
    state_ = std::make_shared<const AppState>(std::move(state));
    managed_.store(true, std::memory_order_release);
}

const AppState& App::state() const {
    if (!managed_.load(std::memory_order_acquire)) {
        fail("state not managed for field `state` on command `AppState`");
    }
    return *state_;
}

}  // namespace oru
