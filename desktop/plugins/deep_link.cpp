#include "desktop/deep_link.hpp"

#include <fstream>

#include <glib.h>

#include "desktop/app.hpp"
#include "desktop/error.hpp"
#include "desktop/glib_ptr.hpp"

namespace desktop {

std::optional<std::string> parse_deep_link(const std::string& url,
                                           const std::vector<std::string>& schemes) {
    // Unparseable text gives null and so no link; ENCODED keeps percent-escapes as they were in
    // the output string.
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    if (!uri) return std::nullopt;
    std::optional<std::string> result;
    const char* scheme = g_uri_get_scheme(uri);
    for (const auto& s : schemes) {
        if (scheme && g_ascii_strcasecmp(scheme, s.c_str()) == 0) {
            GCharPtr text(g_uri_to_string(uri));
            if (text) result = std::string(text.get());
            break;
        }
    }
    g_uri_unref(uri);
    return result;
}

DeepLinks::DeepLinks(std::vector<std::string> schemes) : schemes_(std::move(schemes)) {}

std::vector<std::string> DeepLinks::current() const {
    std::lock_guard lock(mutex_);
    return current_;
}

std::optional<std::string> DeepLinks::accept(const std::vector<std::string>& args) {
    // Only the program name plus a single argument qualifies; "app --flag url" or "app" alone
    // yields nothing.
    if (args.size() != 2) return std::nullopt;
    auto url = parse_deep_link(args[1], schemes_);
    if (!url) return std::nullopt;
    std::lock_guard lock(mutex_);
    // The new link replaces the current one, so current() holds at most one.
    current_ = {*url};
    return url;
}

void DeepLinks::handle_launch(App& app, const std::vector<std::string>& args) {
    auto url = accept(args);
    if (!url) return;
    // The replace handler turns invalid UTF-8 into replacement characters instead of letting dump
    // throw.
    app.emit("deep-link://new-url", nlohmann::json::array({*url}).dump(
                                        -1, ' ', false, nlohmann::json::error_handler_t::replace));
}

namespace {

// Quoting of an Exec argument (desktop entry specification): inside double quotes, `"`, `` ` ``,
// `$` and `\` are escaped with a backslash; the whole value then escapes backslashes again as a
// string value.
std::string quote_exec_argument(const std::string& arg) {
    // Example: "/opt/a$b" becomes "\"/opt/a\\$b\"" after the first pass, the second pass doubling
    // each backslash added by it.
    std::string quoted = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    std::string escaped;
    for (char c : quoted) {
        if (c == '\\') escaped.push_back('\\');
        escaped.push_back(c);
    }
    return escaped;
}

std::string single_line(const std::string& text) {
    std::string out;
    // Line breaks in the name would end the Name key and start a new line of the entry, so they
    // become spaces.
    for (char c : text) out.push_back(c == '\n' || c == '\r' ? ' ' : c);
    return out;
}

}  // namespace

std::filesystem::path write_desktop_entry(const DesktopEntry& entry) {
    namespace fs = std::filesystem;
    // An empty applications_dir means the user's data directory followed by "applications".
    fs::path dir = entry.applications_dir.empty() ? fs::path(g_get_user_data_dir()) / "applications"
                                                  : entry.applications_dir;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) throw Error("cannot make " + dir.string() + ": " + ec.message());
    fs::path file = dir / (entry.identifier + ".desktop");
    std::string mime;
    // Each scheme becomes one entry, e.g. {"myapp"} gives "x-scheme-handler/myapp;".
    for (const auto& s : entry.schemes) mime += "x-scheme-handler/" + s + ";";
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Name=" << single_line(entry.name) << "\n"
        << "Exec=" << quote_exec_argument(entry.executable.string()) << " %u\n"
        << "Terminal=false\n"
        << "NoDisplay=true\n"
        << "MimeType=" << mime << "\n";
    out.close();
    // The stream state after close covers both a file that could not be opened and a failed write.
    if (!out) throw Error("cannot write " + file.string());
    return file;
}

}  // namespace desktop

namespace desktop::plugins {

Plugin deep_link(std::shared_ptr<DeepLinks> links) {
    Plugin p;
    p.name = "deep-link";
    // Setup records a link from the process's own arguments, so one given at first launch is
    // current before the page asks.
    p.setup = [links](App& app) { links->accept(app.args()); };
    p.operations["get_current"] = [links](App&, Call call) {
        auto current = links->current();
        if (current.empty()) {
            call.respond.resolve_json("null");
        } else {
            call.respond.resolve_value(nlohmann::json(current));
        }
    };
    return p;
}

}  // namespace desktop::plugins
