// Deep links: URLs of the app's own schemes that reach the app as a launch argument, either at
// its first start or handed over by a second launch. The current links list holds the last one;
// a link handed over while the app runs is also sent to the pages as "deep-link://new-url".
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>
#include "desktop/app.hpp"

namespace desktop {

class App;

class DeepLinks {
  public:
    explicit DeepLinks(std::vector<std::string> schemes);

    const std::vector<std::string>& schemes() const { return schemes_; }
    std::vector<std::string> current() const;

    // Takes a launch's argument list (program path first). Only a list of exactly one argument
    // that parses as a URL of one of the schemes counts; that URL, in normalised form, then
    // replaces the current links and is answered. Anything else changes nothing.
    std::optional<std::string> accept(const std::vector<std::string>& args);

    // `accept`, and when a URL was taken, emits "deep-link://new-url" with a JSON array holding
    // it to every window.
    void handle_launch(App& app, const std::vector<std::string>& args);

  private:
    std::vector<std::string> schemes_;
    mutable std::mutex mutex_;
    std::vector<std::string> current_;
};

// The normalised text of `url` when it parses as an absolute URL of one of `schemes`.
std::optional<std::string> parse_deep_link(const std::string& url,
                                           const std::vector<std::string>& schemes);

// Registers the app as the handler of its schemes with the desktop: writes
// "<applications_dir>/<identifier>.desktop" with Exec=<executable> %u and
// MimeType=x-scheme-handler/<scheme>; for each scheme. Empty `applications_dir`:
// "$XDG_DATA_HOME/applications". Answers the file's path; throws desktop::Error.
struct DesktopEntry {
    std::string identifier;
    std::string name;
    std::filesystem::path executable;
    std::vector<std::string> schemes;
    std::filesystem::path applications_dir;
};
std::filesystem::path write_desktop_entry(const DesktopEntry& entry);

namespace plugins {

// "deep-link": the links of this launch (and of later ones handed over by `handle_launch`).
Plugin deep_link(std::shared_ptr<DeepLinks> links);

}  // namespace plugins

}  // namespace desktop
