#include "desktop/shell.hpp"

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
        if (!j.is_object() || !j.contains("path") || !j.at("path").is_string()) {
            call.respond.reject("invalid arguments of shell:open");
            return;
        }
        std::string url = j.at("path").get<std::string>();
        if (!is_external(url)) {
            call.respond.reject("shell:open takes only http, https, mailto and tel URLs");
            return;
        }
        if (!shell_open(url)) {
            call.respond.reject("shell:open could not open the URL");
            return;
        }
        call.respond.resolve_json("null");
    };
    return p;
}

}  // namespace desktop::plugins
