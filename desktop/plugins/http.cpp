/*
 * Sends HTTP requests for pages, but only to URLs that a configured scope allows. parse_target
 * splits a URL into scheme, lower-case host, effective port and path, and rebuilds the exact
 * string to be sent. UrlScope matches that against its patterns. HttpClient::fetch validates the
 * arguments with parse_http_request, checks the scope and registers a cancel flag, keyed by page
 * and rid when a rid is given. It then runs perform on a background worker, which follows
 * redirects itself so that every hop is checked against the scope again. libcurl callbacks fill a
 * Hop per response, and the progress callback polls the flag so a transfer can be aborted.
 */
#include "desktop/http.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>

#include <glib.h>
#include <sodium.h>

#include "desktop/error.hpp"
#include "desktop/glib_ptr.hpp"
#include "desktop/plugins/curl_handle.hpp"

namespace desktop {

namespace {

// perform refuses once hop_count passes this, so 20 redirects are followed and the 21st is
// refused.
constexpr int kMaxRedirects = 20;

struct UriDeleter {
    void operator()(GUri* u) const { g_uri_unref(u); }
};
using UriPtr = std::unique_ptr<GUri, UriDeleter>;

// ASCII-only folding. Bytes outside ASCII pass through unchanged.
std::string lower(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = static_cast<char>(g_ascii_tolower(c));
    return out;
}

// part must already be lower case, since only text is folded.
bool contains_nocase(std::string_view text, std::string_view part) {
    return lower(text).find(part) != std::string::npos;
}

// A host as the scope compares it: a DNS name or IPv4 address, or an IPv6 literal. Anything
// else (encoded separators, spaces) is never sent.
bool plain_host(std::string_view host) {
    if (host.empty()) return false;
    // A colon switches to the IPv6 character set, which allows letters, digits, '.' and ':' but
    // not '-' or '_'.
    bool ipv6 = host.find(':') != std::string_view::npos;
    for (char c : host) {
        bool ok = g_ascii_isalnum(c) || c == '.' || (ipv6 ? c == ':' : (c == '-' || c == '_'));
        if (!ok) return false;
    }
    return true;
}

int default_port(std::string_view scheme) {
    // Only http and https reach here, so any scheme other than https gets port 80.
    return scheme == "https" ? 443 : 80;
}

// The parts of an http or https URL the scope looks at, and the URL rebuilt from them.
struct Target {
    std::string scheme;
    std::string host;  // lower case
    int port = 0;      // the effective port
    std::string path;
    std::string url;  // what is sent
};

std::optional<Target> parse_target(std::string_view text) {
    // Controls, space and every non-ASCII byte are refused before parsing, so the parser never has
    // to interpret them.
    for (unsigned char c : text)
        if (c <= 0x20 || c >= 0x7f) return std::nullopt;
    std::string copy(text);
    // G_URI_FLAGS_ENCODED keeps percent-escapes as written, so the path checks below see the
    // escapes themselves.
    UriPtr uri(g_uri_parse(copy.c_str(), G_URI_FLAGS_ENCODED, nullptr));
    if (!uri) return std::nullopt;
    Target t;
    t.scheme = lower(g_uri_get_scheme(uri.get()));
    if (t.scheme != "http" && t.scheme != "https") return std::nullopt;
    // A URL with user information is refused outright rather than having it stripped.
    if (g_uri_get_userinfo(uri.get()) != nullptr) return std::nullopt;
    const char* host = g_uri_get_host(uri.get());
    if (!host || !plain_host(host)) return std::nullopt;
    t.host = lower(host);
    int port = g_uri_get_port(uri.get());
    t.port = port == -1 ? default_port(t.scheme) : port;
    t.path = g_uri_get_path(uri.get());
    if (t.path.empty()) t.path = "/";
    // Servers that take "\" or an encoded "/" for a separator would see another path than the
    // one checked.
    if (t.path.find('\\') != std::string::npos || contains_nocase(t.path, "%2f") ||
        contains_nocase(t.path, "%5c"))
        return std::nullopt;
    GCharPtr joined(g_uri_join(G_URI_FLAGS_ENCODED, t.scheme.c_str(), nullptr, t.host.c_str(), port,
                               t.path.c_str(), g_uri_get_query(uri.get()), nullptr));
    t.url = joined.get();
    return t;
}

bool same_origin(const Target& a, const Target& b) {
    return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

bool token_char(char c) {
    // The token characters allowed in an HTTP field name.
    return g_ascii_isalnum(c) ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Headers a page may not set: they would change where the request goes or how it is framed.
bool forbidden_header(const std::string& lower_name) {
    static const std::set<std::string, std::less<>> kForbidden{
        "host",       "content-length", "transfer-encoding",
        "connection", "keep-alive",     "upgrade",
        "te",         "trailer",        "expect"};
    // Expects a lower-case name. Every header starting with "proxy-" is refused too.
    return kForbidden.count(lower_name) > 0 || lower_name.starts_with("proxy-");
}

bool has_header(const HttpRequest& request, std::string_view lower_name) {
    // Header names are compared case-insensitively, because the page may write them in any case.
    return std::any_of(request.headers.begin(), request.headers.end(),
                       [&](const auto& h) { return lower(h.first) == lower_name; });
}

void drop_headers(HttpRequest& request, std::initializer_list<std::string_view> lower_names) {
    std::erase_if(request.headers, [&](const auto& h) {
        std::string n = lower(h.first);
        return std::find(lower_names.begin(), lower_names.end(), n) != lower_names.end();
    });
}

std::string trim(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
    return std::string(text.substr(b, e - b));
}

std::optional<std::string> strict_base64(const std::string& text) {
    // Four base64 characters decode to at most three bytes. The extra three bytes cover input
    // whose length is not a multiple of four.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    std::size_t size = 0;
    // Called on every decode. Repeated calls after the first succeed without doing anything.
    if (sodium_init() < 0) return std::nullopt;
    // No characters to ignore are given and no end pointer is asked for, so whitespace or trailing
    // text makes the decode fail.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                          text.size(), nullptr, &size, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    out.resize(size);
    return out;
}

// What one response of a hop brought: the last status line's reason and its headers (an
// interim 1xx response is replaced by the one that follows it).
struct Hop {
    std::string status_text;
    std::vector<std::pair<std::string, std::string>> headers;
    // The whole response body is kept in memory.
    std::string body;
    // Read by the progress callback to abort the transfer.
    const std::atomic<bool>* cancelled = nullptr;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
    // Returning the full size tells libcurl that every byte was taken. Any other value would abort
    // the transfer.
    static_cast<Hop*>(user)->body.append(data, size * count);
    return size * count;
}

// libcurl calls this once per header line, including each status line and the blank line that ends
// a header block.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* hop = static_cast<Hop*>(user);
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
        // A new status line clears what came before, so only the final response's headers survive,
        // for example after a 100 Continue.
        hop->headers.clear();
        hop->status_text.clear();
        auto first = line.find(' ');
        auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
        // The reason is everything after the second space. "HTTP/1.1 404 Not Found" gives "Not
        // Found", while "HTTP/2 200" has no second space and gives an empty reason.
        if (second != std::string_view::npos) hop->status_text = trim(line.substr(second + 1));
    } else if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
        // An obsolete folded continuation line is joined to the previous header's value with one
        // space.
        if (!hop->headers.empty()) hop->headers.back().second += " " + trim(line);
    } else if (auto colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
        hop->headers.emplace_back(lower(line.substr(0, colon)), trim(line.substr(colon + 1)));
    }
    return size * count;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A non-zero return makes libcurl stop the transfer with CURLE_ABORTED_BY_CALLBACK.
    return static_cast<Hop*>(user)->cancelled->load() ? 1 : 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

UrlScope::UrlScope(const std::vector<std::string>& patterns) {
    for (const auto& text : patterns) {
        auto star = text.find('*');
        bool prefix = star != std::string::npos;
        if (prefix && star != text.size() - 1)
            throw Error("URL pattern \"" + text + "\": \"*\" may only end the path");
        if (text.find_first_of("?#") != std::string::npos)
            throw Error("URL pattern \"" + text + "\" has a query or fragment");
        auto target = parse_target(text);
        if (!target) throw Error("URL pattern \"" + text + "\" is not an http or https URL");
        Pattern p;
        p.scheme = target->scheme;
        p.host = target->host;
        p.port = target->port;
        p.path = target->path;
        p.prefix = prefix;
        // Removes the trailing star, which parse_target left in the path.
        if (prefix) p.path.pop_back();
        patterns_.push_back(std::move(p));
    }
}

std::optional<std::string> UrlScope::check(std::string_view url) const {
    auto target = parse_target(url);
    if (!target) return std::nullopt;
    for (const auto& p : patterns_) {
        if (p.scheme != target->scheme || p.host != target->host || p.port != target->port)
            continue;
        if (p.prefix ? target->path.starts_with(p.path) : target->path == p.path)
            return target->url;
    }
    return std::nullopt;
}

HttpRequest parse_http_request(const nlohmann::json& args) {
    if (!args.is_object()) throw std::invalid_argument("an object is expected");
    HttpRequest r;
    if (auto it = args.find("method"); it != args.end()) {
        if (!it->is_string()) throw std::invalid_argument("`method` is not a text");
        std::string m = it->get<std::string>();
        // Upper-cased first, so "get" is accepted as GET.
        for (auto& c : m) c = static_cast<char>(g_ascii_toupper(c));
        static const std::set<std::string, std::less<>> kMethods{"GET",   "HEAD",   "POST",   "PUT",
                                                                 "PATCH", "DELETE", "OPTIONS"};
        if (!kMethods.count(m)) throw std::invalid_argument("`method` is not supported");
        r.method = m;
    }
    auto url = args.find("url");
    if (url == args.end() || !url->is_string()) throw std::invalid_argument("`url` is missing");
    r.url = url->get<std::string>();
    if (auto it = args.find("headers"); it != args.end() && !it->is_null()) {
        if (!it->is_object()) throw std::invalid_argument("`headers` is not an object");
        for (const auto& [name, value] : it->items()) {
            if (name.empty() || !std::all_of(name.begin(), name.end(), token_char))
                throw std::invalid_argument("a header name is not valid");
            if (!value.is_string())
                throw std::invalid_argument("the value of header " + name + " is not a text");
            std::string v = value.get<std::string>();
            // CR, LF and NUL are refused in header values, since any of them could end the header
            // line early or inject another line.
            if (v.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
                throw std::invalid_argument("the value of header " + name + " holds a line break");
            if (forbidden_header(lower(name)))
                throw std::invalid_argument("header " + name + " may not be set");
            // Duplicate names differing only in case, such as "Accept" and "accept", are both
            // kept, because JSON keys are compared exactly.
            r.headers.emplace_back(name, trim(v));
        }
    }
    auto body = args.find("body");
    auto body64 = args.find("bodyBase64");
    bool has_body = body != args.end() && !body->is_null();
    bool has_body64 = body64 != args.end() && !body64->is_null();
    if (has_body && has_body64)
        throw std::invalid_argument("give `body` or `bodyBase64`, not both");
    if (has_body) {
        if (!body->is_string()) throw std::invalid_argument("`body` is not a text");
        r.body = body->get<std::string>();
        // A text body gets a default type only when the page gave none, in any case. A bodyBase64
        // body gets none, and perform then stops libcurl from adding one.
        if (!has_header(r, "content-type"))
            r.headers.emplace_back("Content-Type", "text/plain;charset=UTF-8");
    }
    if (has_body64) {
        if (!body64->is_string()) throw std::invalid_argument("`bodyBase64` is not a text");
        r.body = strict_base64(body64->get<std::string>());
        if (!r.body) throw std::invalid_argument("`bodyBase64` is not base64");
    }
    if (r.body && (r.method == "GET" || r.method == "HEAD"))
        throw std::invalid_argument("a GET or HEAD request has no body");
    if (auto it = args.find("timeout"); it != args.end() && !it->is_null()) {
        // Written as !(x >= 1) so NaN is refused too. Values below one millisecond are refused,
        // values above 1e12 are capped, and the rest are rounded, for example 1.4 to 1.
        if (!it->is_number() || !(it->get<double>() >= 1))
            throw std::invalid_argument("`timeout` is not a positive number of milliseconds");
        double ms = it->get<double>();
        r.timeout_ms = ms > 1e12 ? static_cast<long>(1e12) : std::lround(ms);
    }
    if (auto it = args.find("responseType"); it != args.end() && !it->is_null()) {
        if (*it == "base64")
            r.base64_response = true;
        else if (*it != "text")
            throw std::invalid_argument("`responseType` is neither \"text\" nor \"base64\"");
    }
    if (auto it = args.find("rid"); it != args.end() && !it->is_null()) {
        if (!it->is_string() && !it->is_number_integer())
            throw std::invalid_argument("`rid` is neither a text nor an integer");
        // Stored as JSON text, so the text "7" and the integer 7 are different rids, "\"7\"" and
        // "7".
        r.rid = it->dump();
    }
    return r;
}

// ---------------------------------------------------------------------------------------------

HttpClient::HttpClient(HttpOptions options) : options_(std::move(options)), scope_(options_.allow) {
    curl::init_once();
}

HttpClient::~HttpClient() {
    std::lock_guard lock(mutex_);
    // Raises every running flag so the workers give up at their next progress callback or hop
    // check.
    for (const auto& flag : running_) flag->store(true);
}

void HttpClient::fetch(const std::string& owner, const nlohmann::json& args, Responder respond) {
    HttpRequest request;
    try {
        request = parse_http_request(args);
    } catch (const std::invalid_argument& e) {
        respond.reject(std::string("invalid arguments of http:fetch: ") + e.what());
        return;
    }
    // Timeout and scope are checked here on the calling thread, so such refusals never start a
    // worker.
    if (request.timeout_ms > options_.max_timeout_ms) {
        respond.reject("invalid arguments of http:fetch: `timeout` is above " +
                       std::to_string(options_.max_timeout_ms) + " ms");
        return;
    }
    auto url = scope_.check(request.url);
    if (!url) {
        respond.reject("http:fetch refused: the URL is outside the allowed scope");
        return;
    }
    // From here on the rebuilt URL is what is sent.
    request.url = *url;

    auto flag = std::make_shared<std::atomic<bool>>(false);
    // The page and the rid are joined with a newline. Without a rid the key stays empty, so the
    // request can be tracked and stopped by the destructor but not cancelled by rid.
    std::string key = request.rid ? owner + "\n" + *request.rid : std::string();
    {
        std::lock_guard lock(mutex_);
        if (!key.empty()) {
            // A second request with the same rid is refused while the first one runs.
            if (by_rid_.count(key)) {
                respond.reject("http:fetch: a request with this rid is running");
                return;
            }
            by_rid_[key] = flag;
        }
        running_.insert(flag);
    }
    auto forget = [this, flag, key] {
        std::lock_guard lock(mutex_);
        if (!key.empty()) by_rid_.erase(key);
        running_.erase(flag);
    };
    try {
        background_.run([this, request = std::move(request), flag, forget, respond]() mutable {
            // The request is forgotten before the page hears its end, so the page may reuse
            // its rid at once. `inner` settles exactly once (a drop rejects it).
            Responder inner("http:fetch", [forget, respond](Reply reply) mutable {
                forget();
                switch (reply.kind) {
                    case Reply::Kind::Json:
                        respond.resolve_json(std::move(reply.text));
                        break;
                    case Reply::Kind::Bytes:
                        respond.resolve_bytes(std::move(reply.bytes));
                        break;
                    case Reply::Kind::Error:
                        respond.reject(std::move(reply.text));
                        break;
                }
            });
            try {
                // Any exception from perform becomes a plain failure, so the page always gets an
                // answer.
                perform(request, *flag, inner);
            } catch (...) {
                inner.reject("http:fetch failed");
            }
        });
    } catch (...) {
        // On this path neither inner nor the worker exists, so the tracking entries are removed
        // here before the exception goes on.
        forget();  // no thread could be started; the call is rejected as a failure
        throw;
    }
}

// Builds the key the same way as fetch. It only raises the flag, and the rejection reaches the
// page from the worker. false means no request with this rid runs for this page.
bool HttpClient::cancel(const std::string& owner, const nlohmann::json& rid) {
    if (!rid.is_string() && !rid.is_number_integer()) return false;
    std::lock_guard lock(mutex_);
    auto it = by_rid_.find(owner + "\n" + rid.dump());
    if (it == by_rid_.end()) return false;
    it->second->store(true);
    return true;
}

void HttpClient::perform(const HttpRequest& original, const std::atomic<bool>& cancelled,
                         Responder& respond) const {
    using Clock = std::chrono::steady_clock;
    // A timeout of zero means the configured default. The deadline is fixed once, so the time
    // limit covers all redirect hops together, not each hop.
    long timeout = original.timeout_ms > 0 ? original.timeout_ms : options_.default_timeout_ms;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout);
    HttpRequest request = original;
    // Kept as the current origin, so a redirect to another origin can be recognised and
    // credentials dropped.
    auto current = parse_target(request.url);  // checked by the caller

    for (int hop_count = 0;; ++hop_count) {
        if (hop_count > kMaxRedirects) {
            respond.reject("http:fetch failed: too many redirects");
            return;
        }
        auto remaining =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (remaining <= 0) {
            respond.reject("http:fetch timed out");
            return;
        }
        if (cancelled.load()) {
            respond.reject("http:fetch was cancelled");
            return;
        }

        // Each hop gets a fresh Hop and a fresh easy handle, so no headers, body or connection
        // options carry over between hops.
        Hop hop;
        hop.cancelled = &cancelled;
        curl::Easy easy = curl::make_easy();
        CURL* c = easy.get();
        curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
        // libcurl must not follow redirects itself, since only this loop checks every Location
        // against the scope.
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        // An empty string asks libcurl to offer every encoding it supports and to decode the
        // response.
        curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                         std::min<long>(options_.connect_timeout_ms, remaining));
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining));
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &hop);
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, &hop);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &on_progress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &hop);
        // Without this libcurl never calls the progress callback, and cancellation could not
        // interrupt a transfer.
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

        const std::string& m = request.method;
        if (m == "HEAD") {
            curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
        } else if (request.body) {
            // The size is given explicitly so a body holding NUL bytes is sent whole. libcurl does
            // not copy POSTFIELDS, so request.body must live until the transfer ends, which it
            // does because it belongs to this loop.
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request.body->size()));
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body->data());
            if (m != "POST") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, m.c_str());
        } else if (m == "POST") {
            // A POST without a body is sent with an empty body of length 0.
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, "");
        } else if (m != "GET") {
            curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, m.c_str());
        }

        curl::List headers;
        for (const auto& [name, value] : request.headers) {
            // "Name;" is libcurl's way of sending a header with an empty value.
            std::string line = value.empty() ? name + ";" : name + ": " + value;
            curl::append(headers, line.c_str());
        }
        // An empty "Expect:" stops libcurl from sending Expect: 100-continue and waiting for the
        // server's reply.
        curl::append(headers, "Expect:");
        // libcurl would label a body it posts as a form; the page's own type, or none.
        if (request.body && !has_header(request, "content-type"))
            curl::append(headers, "Content-Type:");
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

        CURLcode code = curl_easy_perform(c);
        // The flag is checked first, so a cancel that lands just as the transfer ends is still
        // reported as a cancellation.
        if (cancelled.load() || code == CURLE_ABORTED_BY_CALLBACK) {
            respond.reject("http:fetch was cancelled");
            return;
        }
        if (code == CURLE_OPERATION_TIMEDOUT) {
            respond.reject("http:fetch timed out");
            return;
        }
        if (code != CURLE_OK) {
            respond.reject(std::string("http:fetch failed: ") + curl_easy_strerror(code));
            return;
        }
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);

        char* location = nullptr;
        bool redirect =
            status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
        if (redirect) curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
        // A redirect status without a Location header is returned to the page as an ordinary
        // response. libcurl resolves a relative Location against the current URL even though it
        // follows none.
        if (redirect && location) {
            auto next = scope_.check(location);
            if (!next) {
                respond.reject("http:fetch refused: a redirect leaves the allowed scope");
                return;
            }
            auto next_target = parse_target(*next);
            // As browsers do: 303 turns everything but HEAD into GET, 301 and 302 turn POST
            // into GET; the body goes, and with it the headers that describe it.
            if ((status == 303 && m != "HEAD" && m != "GET") ||
                ((status == 301 || status == 302) && m == "POST")) {
                request.method = "GET";
                request.body.reset();
                drop_headers(request, {"content-type", "content-encoding", "content-language",
                                       "content-location"});
            }
            // Credentials are meant for the origin they were given for.
            if (!current || !next_target || !same_origin(*current, *next_target))
                drop_headers(request, {"authorization", "cookie"});
            request.url = *next;
            current = next_target;
            continue;
        }

        char* effective = nullptr;
        // Since libcurl follows no redirects, this is the URL of the last hop made.
        curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective);
        nlohmann::json headers_out = nlohmann::json::object();
        for (const auto& [name, value] : hop.headers) {
            // Repeated headers are joined in the order they arrived. For example, two set-cookie
            // lines "a=1" and "b=2" become "a=1, b=2".
            if (headers_out.contains(name))
                headers_out[name] = headers_out[name].get<std::string>() + ", " + value;
            else
                headers_out[name] = value;
        }
        nlohmann::json reply = {{"status", status},
                                {"statusText", hop.status_text},
                                {"url", effective ? effective : request.url},
                                {"headers", std::move(headers_out)}};
        if (original.base64_response) {
            GCharPtr b64(
                g_base64_encode(reinterpret_cast<const guchar*>(hop.body.data()), hop.body.size()));
            reply["body"] = std::string(b64.get());
        } else {
            reply["body"] = std::move(hop.body);
        }
        respond.resolve_value(reply);
        return;
    }
}

// ---------------------------------------------------------------------------------------------

namespace plugins {

Plugin http(HttpOptions options) {
    // One client serves both operations, so cancel sees the requests started by fetch. The window
    // is the owner, so a rid belongs to one page.
    auto client = std::make_shared<HttpClient>(std::move(options));
    Plugin p;
    p.name = "http";
    p.operations["fetch"] = [client](App&, Call call) {
        client->fetch(call.window, call.json(), std::move(call.respond));
    };
    p.operations["cancel"] = [client](App&, Call call) {
        const auto& j = call.json();
        if (!j.is_object() || !j.contains("rid")) {
            call.respond.reject("invalid arguments of http:cancel: `rid` is missing");
            return;
        }
        call.respond.resolve_value(client->cancel(call.window, j.at("rid")));
    };
    return p;
}

}  // namespace plugins

}  // namespace desktop
