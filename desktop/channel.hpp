// The command channel between a page and the host.
//
// Page side: the host injects, in the top frame of pages of the app's origin only, a small
// script in the page's main world that defines `window.__DESKTOP__`:
//   __DESKTOP__.invoke(name, args) -> Promise   name: a command, or "<plugin>:<operation>";
//       args: a JSON-able value (default {}) or a Uint8Array / ArrayBuffer. Resolves with the
//       reply's JSON value or a Uint8Array; rejects with the host's message (a string).
//   __DESKTOP__.listen(event, handler) -> unlisten function; handler({event, payload}).
// and, in an isolated script world, the bridge that relays those calls (DOM events between the
// worlds) to a script message handler registered only in that world. The page's main world,
// other frames and pages of other origins cannot reach the handler.
//
// Host side: every call is checked for its sender (the app's origin, the top frame, the
// window that owns the web view) and then for the calling window's grant before it reaches a
// plug-in or the command handler.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace desktop::channel {

inline constexpr const char* kHandlerName = "desktop";
inline constexpr const char* kWorldName = "desktop-bridge";

// What the host knows about the sender of one call.
struct Sender {
    std::string reported_origin;  // location.origin, as the isolated world saw it
    bool reported_top = false;    // window === window.top, as the isolated world saw it
    std::string view_uri;         // the web view's current URI
    bool view_owned = false;      // the web view is the one of the window it claims to be
};

bool sender_allowed(const Sender& sender, std::string_view app_scheme);

// How many levels arrays and objects of a call's arguments may nest below the arguments
// themselves: each argument is held to the limit an application's command dispatcher applies to
// an argument's value, and no operation or command ever gets deeper arguments, so none of them
// can exhaust the main thread's stack by walking (copying, comparing, writing) them.
inline constexpr std::size_t kArgumentDepthLimit = 512;

// The arguments a page sent as JSON text, read without recursion: nothing when the text is not
// JSON or nests deeper than `kArgumentDepthLimit`, with the reason in `refusal`.
std::optional<nlohmann::json> parse_arguments(std::string_view text, std::string& refusal);

// The user scripts: the page's call function (main world) and the bridge (isolated world).
std::string page_script();
std::string bridge_script();

// Script, run in the isolated world, that delivers an event to the page's listeners;
// `payload_json` must be a JSON text.
std::string emit_script(std::string_view event, std::string_view payload_json);

}  // namespace desktop::channel
