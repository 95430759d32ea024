// The framework's own operations, which need no plug-in: "app:*" (identity), "window:close",
// "window:print" and "webview:create".
#include <cmath>
#include <stdexcept>

#include "desktop/app_impl.hpp"
#include "desktop/print.hpp"

namespace desktop {

namespace {

// Args: {label, url, title?, width?, height?, focus?, center?, maximized?, resizable?}.
void create_webview(App& app, Call call) {
    const auto& j = call.json();
    WindowConfig config;
    try {
        // Every argument fault throws into the catch below, so all of them get the same refusal
        // text.
        if (!j.is_object() || !j.contains("label") || !j.contains("url"))
            throw std::invalid_argument("label and url are required");
        // get<std::string> throws nlohmann's type_error, a std::exception, when the value is not a
        // string.
        config.label = j.at("label").get<std::string>();
        config.url = j.at("url").get<std::string>();
        config.title = j.value("title", std::string());
        // Sizes are read as numbers and rounded, so 640 gives 640 and 640.6 gives 641; a present
        // non-number makes `value` throw into the catch.
        config.width = static_cast<int>(std::lround(j.value("width", 800.0)));
        config.height = static_cast<int>(std::lround(j.value("height", 600.0)));
        config.focused = j.value("focus", true);
        config.centered = j.value("center", false);
        config.maximized = j.value("maximized", false);
        config.resizable = j.value("resizable", true);
    } catch (const std::exception&) {
        call.respond.reject("invalid arguments of webview:create");
        return;
    }
    // The checks above accept an empty label, so it is refused separately here.
    if (config.label.empty()) {
        call.respond.reject("invalid arguments of webview:create");
        return;
    }
    // Only desktop::Error is answered here; any other exception leaves this function and is
    // answered by dispatch's catch as "webview:create failed".
    try {
        app.create_window(config);
    } catch (const Error& e) {
        call.respond.reject(e.what());
        return;
    }
    // The page gets null once the window has been made.
    call.respond.resolve_json("null");
}

}  // namespace

std::vector<Plugin> detail::core_plugins() {
    // Builds a Plugin from a name and its map of operation names to operations.
    auto plugin = [](std::string name, std::map<std::string, Operation> operations) {
        Plugin p;
        p.name = std::move(name);
        p.operations = std::move(operations);
        return p;
    };
    std::vector<Plugin> core;
    core.push_back(plugin(
        "app",
        {
            {"name", [](App& a, Call c) { c.respond.resolve_value(a.identity().product_name); }},
            {"version", [](App& a, Call c) { c.respond.resolve_value(a.identity().version); }},
            {"identifier",
             [](App& a, Call c) { c.respond.resolve_value(a.identity().identifier); }},
            {"framework_version", [](App&, Call c) { c.respond.resolve_value(kFrameworkVersion); }},
            {"installer_kind",
             [](App& a, Call c) {
                 const auto& kind = a.context().installer_kind;
                 // An application not installed from a package answers JSON null.
                 c.respond.resolve_value(kind ? nlohmann::json(*kind) : nlohmann::json());
             }},
        }));
    core.push_back(plugin("window", {
                                        {"close",
                                         [](App& a, Call c) {
                                             // The reply is given first, then the close is posted
                                             // with the label copied; the window is looked up
                                             // again when the task runs, so a window that has gone
                                             // by then is skipped.
                                             std::string label = c.window;
                                             c.respond.resolve_json("null");
                                             a.post([&a, label] {
                                                 if (auto* w = a.window(label)) w->close();
                                             });
                                         }},
                                        {"print", &print_window},
                                    }));
    core.push_back(plugin("webview", {{"create", &create_webview}}));
    return core;
}

}  // namespace desktop
