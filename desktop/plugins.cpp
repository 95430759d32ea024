/*
 * Builds the shell, process, deep-link, single-instance and log plug-ins as Plugin values: a name,
 * an optional setup that runs with the App, an optional page script, and operations keyed by their
 * short name. Each operation reads the call's JSON, rejects malformed arguments with a message
 * before acting, and otherwise answers through the call's responder, with "null" when there is
 * nothing to return. Setups run against the App and can change the process itself: the
 * single-instance one may end it, and the log one adds sinks.
 */
#include "desktop/plugins.hpp"

#include <cstdlib>

#include <glib.h>

#include "desktop/navigation.hpp"

namespace desktop::plugins {

namespace {

// Links that ask for a new window open in the system's default handler instead, through
// shell:open, and the page stays where it is. A click the page has cancelled itself is left
// alone.
constexpr const char* kShellScript = R"JS((() => {
  const desktop = window.__DESKTOP__;
  if (!desktop) return;
  const schemes = new Set(['http:', 'https:', 'mailto:', 'tel:']);
  document.addEventListener('click', (event) => {
    if (event.defaultPrevented) return;
    const link = event.composedPath().find((node) => node instanceof HTMLAnchorElement && node.hasAttribute('href'));
    if (!link || link.target !== '_blank') return;
    let url;
    try { url = new URL(link.href); } catch (err) { return; }
    if (!schemes.has(url.protocol)) return;
    event.preventDefault();
    desktop.invoke('shell:open', { path: url.href }).catch((err) => console.error(err));
  });
})();
)JS";

}  // namespace

Plugin shell() {
    Plugin p;
    p.name = "shell";
    p.page_script = kShellScript;
    p.operations["open"] = [](App&, Call call) {
        const auto& j = call.json();
        // Arguments must be an object with a string "path"; anything else, a missing path
        // included, is rejected before any URL check.
        if (!j.is_object() || !j.contains("path") || !j.at("path").is_string()) {
            call.respond.reject("invalid arguments of shell:open");
            return;
        }
        std::string url = j.at("path").get<std::string>();
        // Checked here too so the page gets a rejection naming the allowed schemes rather than the
        // generic launch failure below.
        if (!is_external(url)) {
            call.respond.reject("shell:open takes only http, https, mailto and tel URLs");
            return;
        }
        // shell_open returns false both when it refuses and when the system handler fails to
        // launch.
        if (!shell_open(url)) {
            call.respond.reject("shell:open could not open the URL");
            return;
        }
        call.respond.resolve_json("null");
    };
    return p;
}

Plugin process() {
    Plugin p;
    p.name = "process";
    p.operations["exit"] = [](App& app, Call call) {
        const auto& j = call.json();
        // Exit status defaults to 0: a missing "code" or one that is not an integer, such as 2.5
        // or "1", leaves it at 0.
        int code = 0;
        if (j.is_object() && j.contains("code") && j.at("code").is_number_integer())
            code = j.at("code").get<int>();
        // Answered before app.exit, as restart below is, so the answer is sent while the page is
        // still there.
        call.respond.resolve_json("null");
        app.exit(code);
    };
    p.operations["restart"] = [](App& app, Call call) {
        // Answered first: the page goes away with the process image.
        call.respond.resolve_json("null");
        app.restart();
    };
    return p;
}

Plugin deep_link(std::shared_ptr<DeepLinks> links) {
    Plugin p;
    p.name = "deep-link";
    // Setup takes a deep link from the process's own arguments, so a first launch by URL is
    // already current when the page asks.
    p.setup = [links](App& app) { links->accept(app.args()); };
    p.operations["get_current"] = [links](App&, Call call) {
        auto current = links->current();
        // No link yields null; otherwise the answer is a JSON array of the current links.
        if (current.empty()) {
            call.respond.resolve_json("null");
        } else {
            call.respond.resolve_value(nlohmann::json(current));
        }
    };
    return p;
}

Plugin single_instance(OnSecondLaunch on_second) {
    Plugin p;
    p.name = "single-instance";
    // The SingleInstance is stored through a shared holder captured by the setup lambda, so it
    // outlives the setup call.
    auto holder = std::make_shared<std::unique_ptr<SingleInstance>>();
    p.setup = [holder, on_second](App& app) {
        const std::string& id = app.identity().identifier;
        Launch self;
        self.args = app.args();
        std::error_code ec;
        // With the error_code overload a failing current_path gives an empty path, so cwd is then
        // empty instead of throwing.
        self.cwd = std::filesystem::current_path(ec).string();
        App* app_ptr = &app;
        try {
            *holder = SingleInstance::acquire(SingleInstance::default_dir(id), id, self,
                                              [app_ptr, on_second](Launch launch) {
                                                  // Later launches reach on_second with their
                                                  // arguments and working directory; without a handler
                                                  // they are dropped.
                                                  if (on_second)
                                                      on_second(*app_ptr, std::move(launch));
                                              });
        } catch (const Error& e) {
            // Without the socket this copy still runs; it just cannot be found by later ones.
            log::logger("desktop::single_instance")
                ->error("single instance unavailable: {}", e.what());
            return;
        }
        // An empty result from acquire makes this copy leave with status 0; logs are flushed first
        // because std::exit does not unwind the stack.
        if (!*holder) {
            log::flush();
            std::exit(0);
        }
    };
    return p;
}

Plugin log(log::Outputs outputs, TakeSinks also) {
    Plugin p;
    p.name = "log";
    // Mutable so the defaults filled in below are written into the captured copy of `outputs`.
    p.setup = [outputs, also](App& app) mutable {
        if (outputs.dir.empty())
            outputs.dir =
                std::filesystem::path(g_get_user_data_dir()) / app.identity().identifier / "logs";
        if (outputs.file_name.empty()) outputs.file_name = app.identity().product_name;
        auto sinks = log::make_outputs(outputs);
        for (const auto& s : sinks) log::add_sink(s);
        // The caller's hook receives the same sinks that were just added to the logger.
        if (also) also(sinks);
    };
    p.operations["write"] = [](App&, Call call) {
        try {
            // A record write_page_record rejects throws desktop::Error and its message goes back
            // to the page; other exception types are not caught here.
            log::write_page_record(call.json());
        } catch (const Error& e) {
            call.respond.reject(e.what());
            return;
        }
        call.respond.resolve_json("null");
    };
    return p;
}

}  // namespace desktop::plugins
