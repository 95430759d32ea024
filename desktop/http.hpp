// The HTTP client plug-in: requests that pages make through the host's libcurl, so no
// cross-origin rule of the web view applies, but the application's URL scope does. The scope is
// checked on the parsed URL (scheme, host and port exact, no user information, a path pattern)
// before anything is sent, and again for every redirect, which the client follows itself. The
// URL that was checked is the URL that is sent. Requests run off the main thread; headers and
// bodies are never logged.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/app.hpp"
#include "desktop/background.hpp"
#include "desktop/call.hpp"

namespace desktop {

// Allowed URLs. A pattern is "<scheme>://<host>[:<port>]<path>", scheme http or https; the port
// defaults to the scheme's; a path ending in "*" allows every path that begins with the text
// before it ("/*": every path), any other path allows itself only. Query and fragment of a
// request do not take part.
class UrlScope {
  public:
    UrlScope() = default;
    // Throws desktop::Error for a pattern that is not of that form.
    explicit UrlScope(const std::vector<std::string>& patterns);

    // The URL as it will be sent (dot segments removed, fragment dropped) when it is an
    // absolute http or https URL without user information, whose path holds no backslash and
    // no encoded "/" or "\", and which one pattern allows.
    std::optional<std::string> check(std::string_view url) const;

  private:
    struct Pattern {
        std::string scheme;
        std::string host;  // lower case
        int port = 0;
        std::string path;
        bool prefix = false;
    };
    std::vector<Pattern> patterns_;
};

struct HttpOptions {
    std::vector<std::string> allow;  // UrlScope patterns
    long connect_timeout_ms = 10'000;
    long default_timeout_ms = 30'000;  // whole request, redirects included
    long max_timeout_ms = 600'000;     // the most a page may ask for
};

// One request as a page describes it (see `parse_http_request`).
struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;
    long timeout_ms = 0;  // 0: the default
    bool base64_response = false;
    std::optional<std::string> rid;  // the page's id for `http:cancel`
};

// Reads `http:fetch`'s arguments: {method?, url, headers?: {name: value}, body?: text,
// bodyBase64?: text, timeout?: ms, responseType?: "text" | "base64", rid?: text | integer}.
// Throws std::invalid_argument with a reason that quotes no value.
HttpRequest parse_http_request(const nlohmann::json& args);

// Runs the plug-in's requests. `fetch` and `cancel` return at once; each fetch is settled from
// its own thread. A request is known by its owner (the calling window's label) and the page's
// `rid`, so a page cancels only its own window's requests.
class HttpClient {
  public:
    explicit HttpClient(HttpOptions options);  // throws desktop::Error for a bad pattern
    ~HttpClient();                             // cancels what runs and waits for it
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Resolves with {status, statusText, url, headers: {lower-case name: value}, body}; body is
    // the response's text (UTF-8, invalid sequences replaced) or, with responseType "base64",
    // its bytes in base64. Rejects a refused, failed, timed-out or cancelled request.
    void fetch(const std::string& owner, const nlohmann::json& args, Responder respond);

    // Cancels the owner's request `rid`; answers whether one was running.
    bool cancel(const std::string& owner, const nlohmann::json& rid);

    const UrlScope& scope() const { return scope_; }

  private:
    void perform(const HttpRequest& request, const std::atomic<bool>& cancelled,
                 Responder& respond) const;

    HttpOptions options_;
    UrlScope scope_;
    std::mutex mutex_;
    using Flag = std::shared_ptr<std::atomic<bool>>;  // set: stop
    std::map<std::string, Flag> by_rid_;              // owner and rid -> its flag
    std::set<Flag> running_;                          // every request that runs
    Background background_;                           // last: joined before the members above go
};

namespace plugins {

// Requests to the URLs `options.allow` names (see UrlScope).
Plugin http(HttpOptions options);

}  // namespace plugins

}  // namespace desktop
