// The compiled-in description of an application that the framework runs: identity, windows,
// the window icon, capability grants, the embedded assets, the app scheme and the asset
// protocol's scope. Built once before the application and never changed afterwards.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "desktop/assets.hpp"
#include "desktop/capabilities.hpp"

namespace desktop {

struct Identity {
    std::string product_name;  // window titles, message boxes, the WebDriver session's name
    std::string identifier;    // reverse domain name; names the data folders
    std::string version;
};

struct WindowConfig {
    std::string label;
    // A page of the app's origin: "index.html" or "/print/sheet" (relative to the origin).
    std::string url = "index.html";
    std::string title;
    int width = 800;  // inner size in logical pixels (the restored size when maximized)
    int height = 600;
    bool maximized = false;
    bool focused = true;  // takes the focus when shown
    bool resizable = true;
    bool centered = false;
    bool visible = true;
    bool create_at_start = true;  // made when the event loop starts (else by `App::create_window`)
};

// RGBA, 8 bits a channel, rows from the top, no padding.
struct Icon {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

struct Context {
    Identity identity;
    std::vector<WindowConfig> windows;
    std::optional<Icon> icon;
    Grants grants;
    AssetTable assets;

    // The kind of installer package the application was installed from ("deb", "appimage", …),
    // as its packaging tells it; none for a program that is not installed from a package.
    std::optional<std::string> installer_kind;

    // The app's origin is "<app_scheme>://localhost"; the scheme is registered secure and
    // CORS-enabled.
    std::string app_scheme = "app";
    // Local files are served as "<asset_scheme>://localhost/<percent-encoded path>" when they
    // lie inside one of `asset_scope`'s folders (at any depth).
    std::string asset_scheme = "asset";
    std::vector<std::filesystem::path> asset_scope;

    // Website data (local storage, caches) of the web views; it persists between starts.
    // Empty: "<user data dir>/<identifier>/webview" and "<user cache dir>/<identifier>/webview".
    std::filesystem::path web_data_dir;
    std::filesystem::path web_cache_dir;
};

}  // namespace desktop
