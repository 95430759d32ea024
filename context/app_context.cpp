/*
 * Assembles the compiled-in desktop::Context for the application: identity, one start window
 * labelled "main", the operations granted to the "main" and "print" labels, the embedded assets
 * and the asset scope. The window icon is drawn pixel by pixel into a 32×32 RGBA buffer. The other
 * functions derive the update and HTTP settings from an API address. The update functions use the
 * build's ORU_API_URL unless an address is passed.
 */
#include "context/app_context.hpp"

#include <algorithm>
#include <cmath>

#include <glib.h>

#include "utils/helpers/fs.hpp"

// The embedded interface (ui/dist), generated at build time.
desktop::AssetTable oru_ui_assets();

namespace oru {

namespace {

// The product logo on a white rounded tile: a coral-red ring around a test tube.
desktop::Icon window_icon() {
    constexpr int kSize = 32;
    // Every byte starts at zero, so any pixel the loop skips stays fully transparent (alpha 0).
    desktop::Icon icon{kSize, kSize, std::vector<std::uint8_t>(kSize * kSize * 4, 0)};
    auto put = [&](int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        auto* p = &icon.rgba[(y * kSize + x) * 4];
        p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
    };
    // The centre falls between pixels: (32 - 1) / 2 = 15.5.
    const double c = (kSize - 1) / 2.0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            // Rounded tile: corners of radius 6 stay transparent; a grey one-pixel edge.
            const double dx = std::max({6.0 - x, x - (kSize - 7.0), 0.0});
            const double dy = std::max({6.0 - y, y - (kSize - 7.0), 0.0});
            const double corner = std::hypot(dx, dy);
            if (corner > 6.0) continue;
            // The one-pixel grey rim follows both the rounded corners (distance between 5 and 6)
            // and the straight sides.
            const bool edge = corner > 5.0 || x == 0 || y == 0 || x == kSize - 1 || y == kSize - 1;
            if (edge) {
                put(x, y, 200, 200, 200);
                continue;
            }
            put(x, y, 255, 255, 255);
            const double d = std::hypot(x - c, y - c);
            if (d >= 9.5 && d <= 12.5) put(x, y, 240, 84, 79);  // the ring
            // The tube: a slanted rounded bar inside the ring.
            const double u = (x - c) * 0.7071 + (y - c) * 0.7071;
            const double v = -(x - c) * 0.7071 + (y - c) * 0.7071;
            if (std::abs(v) <= 2.2 && std::abs(u) <= 7.0) {
                put(x, y, u > 1.5 ? 240 : 90, u > 1.5 ? 84 : 96, u > 1.5 ? 79 : 110);
            }
        }
    }
    return icon;
}

}  // namespace

std::vector<std::string> granted_operations(const std::string& window_label) {
    std::vector<std::string> ops = {
        "command:*",
        "app:name",
        "app:version",
        "app:identifier",
        "app:framework_version",
        "app:installer_kind",
        "deep-link:get_current",
        "dialog:open",
        "dialog:save",
        "dialog:message",
        "dialog:ask",
        "dialog:confirm",
        "fs:exists",
        "fs:mkdir",
        "fs:read_dir",
        "fs:read_file",
        "fs:read_text_file",
        "fs:read_text_file_lines",
        "fs:read_text_file_lines_next",
        "http:fetch",
        "http:cancel",
        "log:write",
        "process:exit",
        "process:restart",
        "shell:open",
        "webview:create",
        "window:print",
        "window:close",
    };
    // Only "main" gets the updater operations; any other label, "print" included, gets just the
    // shared list.
    if (window_label == "main") {
        ops.insert(ops.end(), {"updater:check", "updater:download", "updater:install",
                               "updater:install_downloaded"});
    }
    return ops;
}

std::vector<std::string> http_scope() {
    return {"http://localhost:3000/*", std::string(ORU_API_URL) + "/*"};
}

bool plain_http_updates_allowed(std::string_view api_url) {
    const std::string text(api_url);
    // Any space, control byte or non-ASCII byte refuses the address before parsing.
    for (unsigned char c : text)
        if (c <= 0x20 || c >= 0x7f) return false;
    // A text GLib cannot parse gives null, and is refused.
    GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    if (!uri) return false;
    const char* scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    const bool local = scheme && std::string_view(scheme) == "http" && host &&
                       g_ascii_strcasecmp(host, "localhost") == 0 && g_uri_get_port(uri) == 3000 &&
                       g_uri_get_userinfo(uri) == nullptr;
    g_uri_unref(uri);
    return local;
}

std::string update_endpoint(std::string_view api_url) {
    return std::string(api_url) + "/updates/Oru/{{target}}/{{arch}}/{{current_version}}";
}

std::string update_endpoint() {
    return update_endpoint(ORU_API_URL);
}

desktop::Context app_context(const std::filesystem::path& local_data_dir) {
    desktop::Context ctx;
    ctx.identity = {kProductName, kAppIdentifier, ORU_VERSION};
    desktop::WindowConfig main;
    main.label = "main";
    main.url = "index.html";
    main.title = kProductName;
    main.width = 800;
    main.height = 600;
    // The 800×600 size is set, but the window also starts maximized.
    main.maximized = true;
    main.focused = true;
    main.resizable = true;
    ctx.windows.push_back(main);
    ctx.icon = window_icon();
    ctx.grants.allow("main", granted_operations("main"));
    // The "print" label is granted here, although only "main" is listed among the windows.
    ctx.grants.allow("print", granted_operations("print"));
    ctx.assets = oru_ui_assets();
    ctx.app_scheme = "oru";
    ctx.asset_scheme = "asset";
    ctx.asset_scope = {local_data_dir};
    return ctx;
}

}  // namespace oru
