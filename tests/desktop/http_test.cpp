/*
 * Tests the HTTP layer. UrlScope checks a URL against allow patterns and returns the normalised
 * URL that would be sent, and parse_http_request validates a page's fetch arguments. HttpClient
 * fetches asynchronously and answers through a Responder callback with a Reply; here it runs
 * against two local HttpServer instances. Pending turns that callback into a future, so a test can
 * block on one outcome. The client cases check that the scope is applied before the first request
 * and again on each redirect, how redirects change method, body and credentials, and that
 * cancelling by rid, timeouts and destroying the client each end a running request.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>

#include <glib.h>

#include "desktop/error.hpp"
#include "desktop/http.hpp"
#include "http_server.hpp"

namespace {

using desktop_test::Answer;
using desktop_test::HttpServer;
using desktop_test::SeenRequest;
using nlohmann::json;

// --- the scope on parsed URLs ------------------------------------------------------------------

struct ScopeCase {
    const char* name;
    const char* url;
    // nullptr means the URL must be refused.
    const char* sent;  // nullptr: refused
};

class UrlScopeCheck : public testing::TestWithParam<ScopeCase> {};

TEST_P(UrlScopeCheck, ComparesSchemeHostPortAndPath) {
    desktop::UrlScope scope({"http://localhost:3000/*", "https://api.example.com/v1/*",
                             "https://status.example.com/ping"});
    auto sent = scope.check(GetParam().url);
    if (GetParam().sent) {
        ASSERT_TRUE(sent) << GetParam().url;
        EXPECT_EQ(*sent, GetParam().sent);
    } else {
        // The streamed value is evaluated only when the expectation fails, that is when sent holds
        // a URL.
        EXPECT_FALSE(sent) << *sent;
    }
}

// Scheme and host are compared lower-cased. The query is kept and the fragment dropped, and a
// missing path becomes "/". For https, no port and ":443" both match, but a missing port is not
// taken as 3000. Dot segments, percent-encoded ones included, are resolved before the prefix
// check. An encoded slash, a backslash, user info (even empty), a space, a trailing dot on the
// host, and a missing "//" are refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, UrlScopeCheck,
    testing::Values(
        ScopeCase{"local", "http://localhost:3000/accounts/login",
                  "http://localhost:3000/accounts/login"},
        ScopeCase{"local_query_fragment", "http://localhost:3000/a?x=1&y=%20#frag",
                  "http://localhost:3000/a?x=1&y=%20"},
        ScopeCase{"case_of_scheme_and_host", "HTTP://LocalHost:3000/a", "http://localhost:3000/a"},
        ScopeCase{"no_path", "http://localhost:3000", "http://localhost:3000/"},
        ScopeCase{"https_default_port", "https://api.example.com/v1/x",
                  "https://api.example.com/v1/x"},
        ScopeCase{"https_port_written", "https://api.example.com:443/v1/x",
                  "https://api.example.com:443/v1/x"},
        ScopeCase{"exact_path", "https://status.example.com/ping",
                  "https://status.example.com/ping"},
        ScopeCase{"dot_segments_inside", "https://api.example.com/v1/a/../b",
                  "https://api.example.com/v1/b"},
        ScopeCase{"other_scheme", "https://localhost:3000/a", nullptr},
        ScopeCase{"plain_http_to_api", "http://api.example.com/v1/x", nullptr},
        ScopeCase{"other_port", "http://localhost:3001/a", nullptr},
        ScopeCase{"default_port_not_3000", "http://localhost/a", nullptr},
        ScopeCase{"other_host", "http://127.0.0.1:3000/a", nullptr},
        ScopeCase{"host_suffix", "https://api.example.com.evil.test/v1/x", nullptr},
        ScopeCase{"host_trailing_dot", "https://api.example.com./v1/x", nullptr},
        ScopeCase{"user_info", "http://user:pw@localhost:3000/a", nullptr},
        ScopeCase{"empty_user_info", "http://@localhost:3000/a", nullptr},
        ScopeCase{"path_outside_prefix", "https://api.example.com/v2/x", nullptr},
        ScopeCase{"prefix_without_slash", "https://api.example.com/v1", nullptr},
        ScopeCase{"dot_segments_out", "https://api.example.com/v1/../admin", nullptr},
        ScopeCase{"encoded_dot_segments_out", "https://api.example.com/v1/%2e%2e/admin", nullptr},
        ScopeCase{"encoded_slash", "https://api.example.com/v1/..%2Fadmin", nullptr},
        ScopeCase{"backslash", "https://api.example.com/v1/..\\admin", nullptr},
        ScopeCase{"exact_path_longer", "https://status.example.com/ping/x", nullptr},
        ScopeCase{"space", "http://localhost:3000/a b", nullptr},
        ScopeCase{"no_authority", "http:/localhost:3000/a", nullptr},
        ScopeCase{"other_scheme_kind", "file:///etc/passwd", nullptr},
        ScopeCase{"relative", "/accounts/login", nullptr}),
    [](const testing::TestParamInfo<ScopeCase>& info) { return std::string(info.param.name); });

TEST(UrlScope, RefusesPatternsItCannotEnforce) {
    // Refused patterns: another scheme, a star inside a path segment, a wildcard host, user info,
    // a query, and no scheme. These throw desktop::Error, while bad fetch arguments throw
    // std::invalid_argument.
    for (const char* bad :
         {"ftp://example.com/*", "https://example.com/a*b", "https://*.example.com/",
          "https://u@example.com/*", "https://example.com/*?x=1", "example.com"})
        EXPECT_THROW(desktop::UrlScope({bad}), desktop::Error) << bad;
}

// --- arguments ---------------------------------------------------------------------------------

TEST(HttpRequestArguments, RefusesWhatWouldChangeTheRequestsFraming) {
    // A valid url is set, so only the field under test can be the reason for the refusal.
    auto refused = [](json args) {
        args["url"] = "http://localhost:3000/";
        EXPECT_THROW(desktop::parse_http_request(args), std::invalid_argument) << args.dump();
    };
    // Refused: CR or LF in a header name or value; headers that set Host, framing or proxy
    // credentials; non-string values; a body on GET; CONNECT; a timeout of 0 or given as a string;
    // bad base64; both body forms at once; an unknown responseType; a non-string rid; and, on the
    // last line, a missing url.
    refused({{"headers", {{"X-A", "1\r\nHost: evil"}}}});
    refused({{"headers", {{"X-A\r\nB", "1"}}}});
    refused({{"headers", {{"Host", "evil.test"}}}});
    refused({{"headers", {{"content-length", "1"}}}});
    refused({{"headers", {{"Transfer-Encoding", "chunked"}}}});
    refused({{"headers", {{"Proxy-Authorization", "x"}}}});
    refused({{"headers", {{"X", 1}}}});
    refused({{"method", "GET"}, {"body", "x"}});
    refused({{"method", "CONNECT"}});
    refused({{"timeout", 0}});
    refused({{"timeout", "5"}});
    refused({{"bodyBase64", "not base64!"}});
    refused({{"body", "a"}, {"bodyBase64", "YQ=="}});
    refused({{"responseType", "blob"}});
    refused({{"rid", json::object()}});
    EXPECT_THROW(desktop::parse_http_request({{"method", "GET"}}), std::invalid_argument);
}

TEST(HttpRequestArguments, NamesNoHeaderValueInItsReason) {
    try {
        desktop::parse_http_request(
            {{"url", "http://h/"}, {"headers", {{"Authorization", "Bearer sekrit\n"}}}});
        FAIL();
    } catch (const std::invalid_argument& e) {
        // The refusal text must not contain the header's value.
        EXPECT_EQ(std::string(e.what()).find("sekrit"), std::string::npos);
    }
}

// --- real requests -----------------------------------------------------------------------------

struct Outcome {
    bool ok = false;
    json value;
    std::string error;
};

// Starts a fetch; `wait` gives its outcome (at most 20 s).
class Pending {
  public:
    // The callback holds the promise through a shared_ptr, so it stays valid however long the
    // client keeps the Responder.
    Pending(desktop::HttpClient& client, const json& args, const std::string& owner = "main") {
        auto promise = std::make_shared<std::promise<desktop::Reply>>();
        future_ = promise->get_future();
        client.fetch(owner, args, desktop::Responder("http:fetch", [promise](desktop::Reply r) {
                         promise->set_value(std::move(r));
                     }));
    }
    Outcome wait() {
        Outcome o;
        if (future_.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            o.error = "no answer within 20 s";
            return o;
        }
        auto r = future_.get();
        // Only a Json reply counts as success and its text is parsed. Any other kind keeps its
        // text as the error.
        o.ok = r.kind == desktop::Reply::Kind::Json;
        if (o.ok)
            o.value = json::parse(r.text);
        else
            o.error = r.text;
        return o;
    }

  private:
    std::future<desktop::Reply> future_;
};

std::string from_base64(const std::string& text) {
    gsize size = 0;
    // g_base64_decode allocates the buffer, which must be released with g_free after copying.
    guchar* data = g_base64_decode(text.c_str(), &size);
    std::string out(reinterpret_cast<const char*>(data), size);
    g_free(data);
    return out;
}

Outcome fetch(desktop::HttpClient& client, const json& args) {
    return Pending(client, args).wait();
}

// Two local servers: the allowed one and another port that the scope does not name.
class HttpClientTest : public testing::Test {
  protected:
    // other_ answers "other" to anything, and the default scope names only server_. Any request
    // other_ records therefore shows the client went outside the scope.
    HttpServer other_{[](const SeenRequest&) { return Answer{200, "OK", {}, "other", false}; }};
    HttpServer server_{[this](const SeenRequest& r) { return answer(r); }};

    std::string url(const std::string& path) const { return server_.origin() + path; }

    desktop::HttpOptions options(std::vector<std::string> extra = {}) const {
        desktop::HttpOptions o;
        o.allow = {server_.origin() + "/api/*"};
        for (auto& e : extra) o.allow.push_back(e);
        return o;
    }

    // Chooses the answer by path, ignoring the query. "/api/echo" returns the request as JSON,
    // using the replace error handler so dump does not throw on bodies that are not UTF-8.
    Answer answer(const SeenRequest& r) {
        std::string path = r.target.substr(0, r.target.find('?'));
        if (path == "/api/echo") {
            json seen = {{"method", r.method},
                         {"target", r.target},
                         {"body", r.body},
                         {"headers", r.headers}};
            return {201,
                    "Created",
                    {{"Content-Type", "application/json"}, {"X-Multi", "a"}, {"X-Multi", "b"}},
                    seen.dump(-1, ' ', false, json::error_handler_t::replace),
                    false};
        }
        if (path == "/api/binary") return {200, "OK", {}, std::string("\x00\xff\x80", 3), false};
        if (path == "/api/see-other")
            return {303, "See Other", {{"Location", "/api/echo"}}, "", false};
        // The relative "echo" resolves against "/api/temporary" to "/api/echo".
        if (path == "/api/temporary") return {307, "Temporary", {{"Location", "echo"}}, "", false};
        if (path == "/api/found-out")
            return {302, "Found", {{"Location", other_.origin() + "/api/echo"}}, "", false};
        if (path == "/api/found-admin") return {302, "Found", {{"Location", "/admin"}}, "", false};
        if (path == "/api/to-other-origin")
            return {302, "Found", {{"Location", other_.origin() + "/api/echo"}}, "", false};
        if (path == "/api/loop") return {302, "Found", {{"Location", "/api/loop"}}, "", false};
        if (path == "/api/hang") return {0, "", {}, "", true};
        return {404, "Not Found", {}, "missing", false};
    }
};

TEST_F(HttpClientTest, ScopeDecidesBeforeAnythingIsSent) {
    desktop::HttpClient client(options());
    struct Case {
        std::string name, url;
        bool allowed;
    } cases[] = {
        {"allowed", url("/api/echo"), true},
        {"other_scheme", "https://127.0.0.1:" + std::to_string(server_.port()) + "/api/echo",
         false},
        {"other_port", other_.origin() + "/api/echo", false},
        {"other_host", "http://localhost:" + std::to_string(server_.port()) + "/api/echo", false},
        {"user_info", "http://u:p@127.0.0.1:" + std::to_string(server_.port()) + "/api/echo",
         false},
        {"outside_prefix", url("/admin"), false},
        {"dot_segments", url("/api/../admin"), false},
    };
    std::size_t expected_requests = 0;
    for (const auto& c : cases) {
        auto o = fetch(client, {{"url", c.url}});
        if (c.allowed) {
            ++expected_requests;
            EXPECT_TRUE(o.ok) << c.name << ": " << o.error;
        } else {
            EXPECT_EQ(o.error, "http:fetch refused: the URL is outside the allowed scope")
                << c.name;
        }
    }
    EXPECT_EQ(server_.requests().size(), expected_requests);
    EXPECT_TRUE(other_.requests().empty());
}

// A redirect that leaves the scope, by port or by path, is refused before it is followed. A
// self-redirect ends with "too many redirects", and "/admin" is never requested.
TEST_F(HttpClientTest, EveryRedirectIsCheckedAgain) {
    desktop::HttpClient client(options());
    auto off_port = fetch(client, {{"url", url("/api/found-out")}});
    EXPECT_EQ(off_port.error, "http:fetch refused: a redirect leaves the allowed scope");
    EXPECT_TRUE(other_.requests().empty());

    auto off_path = fetch(client, {{"url", url("/api/found-admin")}});
    EXPECT_EQ(off_path.error, "http:fetch refused: a redirect leaves the allowed scope");

    auto loop = fetch(client, {{"url", url("/api/loop")}});
    EXPECT_EQ(loop.error, "http:fetch failed: too many redirects");

    for (const auto& r : server_.requests()) EXPECT_NE(r.target, "/admin");
}

// After a 303, the POST is repeated as a GET without a body or Content-Type. After a 307, the
// method and body are kept.
TEST_F(HttpClientTest, RedirectsInsideTheScopeAreFollowedAsBrowsersDo) {
    desktop::HttpClient client(options());
    auto see_other = fetch(client, {{"method", "POST"},
                                    {"url", url("/api/see-other")},
                                    {"headers", {{"Content-Type", "application/json"}}},
                                    {"body", R"({"a":1})"}});
    ASSERT_TRUE(see_other.ok) << see_other.error;
    EXPECT_EQ(see_other.value["url"], url("/api/echo"));
    json seen = json::parse(see_other.value["body"].get<std::string>());
    EXPECT_EQ(seen["method"], "GET");
    EXPECT_EQ(seen["body"], "");
    EXPECT_FALSE(seen["headers"].contains("content-type"));

    auto temporary =
        fetch(client, {{"method", "POST"}, {"url", url("/api/temporary")}, {"body", "kept"}});
    ASSERT_TRUE(temporary.ok) << temporary.error;
    seen = json::parse(temporary.value["body"].get<std::string>());
    EXPECT_EQ(seen["method"], "POST");
    EXPECT_EQ(seen["body"], "kept");
}

TEST_F(HttpClientTest, CredentialsDoNotFollowARedirectToAnotherOrigin) {
    // other_ is in the scope here, so the cross-origin redirect is followed. Authorization is
    // dropped while other headers are kept, and a same-origin redirect keeps Authorization.
    desktop::HttpClient client(options({other_.origin() + "/api/*"}));
    auto o = fetch(client, {{"url", url("/api/to-other-origin")},
                            {"headers", {{"Authorization", "Bearer t"}, {"X-Kept", "1"}}}});
    ASSERT_TRUE(o.ok) << o.error;
    ASSERT_EQ(other_.requests().size(), 1u);
    EXPECT_EQ(other_.requests()[0].headers.count("authorization"), 0u);
    EXPECT_EQ(other_.requests()[0].headers.at("x-kept"), "1");

    auto same = fetch(
        client, {{"url", url("/api/see-other")}, {"headers", {{"Authorization", "Bearer t"}}}});
    json seen = json::parse(same.value["body"].get<std::string>());
    EXPECT_EQ(seen["headers"]["authorization"], "Bearer t");
}

TEST_F(HttpClientTest, RequestAndAnswerCarryMethodHeadersAndBodies) {
    desktop::HttpClient client(options());
    // The lower-case "put" arrives as "PUT", and a string body gets "text/plain;charset=UTF-8" by
    // default with no Expect header. Repeated response headers are joined with ", ".
    auto o = fetch(client, {{"method", "put"},
                            {"url", url("/api/echo?q=1")},
                            {"headers", {{"X-Token", "abc"}, {"X-Empty", ""}}},
                            {"body", "héllo"}});
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(o.value["status"], 201);
    EXPECT_EQ(o.value["statusText"], "Created");
    EXPECT_EQ(o.value["headers"]["content-type"], "application/json");
    EXPECT_EQ(o.value["headers"]["x-multi"], "a, b");
    json seen = json::parse(o.value["body"].get<std::string>());
    EXPECT_EQ(seen["method"], "PUT");
    EXPECT_EQ(seen["target"], "/api/echo?q=1");
    EXPECT_EQ(seen["body"], "héllo");
    EXPECT_EQ(seen["headers"]["x-token"], "abc");
    EXPECT_EQ(seen["headers"]["x-empty"], "");
    EXPECT_EQ(seen["headers"]["content-type"], "text/plain;charset=UTF-8");
    EXPECT_FALSE(seen["headers"].contains("expect"));

    // Bytes both ways, as base64.
    auto bytes = fetch(client, {{"method", "POST"},
                                {"url", url("/api/echo")},
                                {"bodyBase64", "AP+A"},
                                {"responseType", "base64"}});
    // A bodyBase64 body gets no default Content-Type. With responseType "base64", the reply body
    // comes back base64-encoded.
    ASSERT_TRUE(bytes.ok) << bytes.error;
    json echoed = json::parse(from_base64(bytes.value["body"].get<std::string>()));
    EXPECT_FALSE(echoed["headers"].contains("content-type"));
    // The server received the decoded bytes, not the base64 text.
    EXPECT_EQ(server_.requests().back().body, std::string("\x00\xff\x80", 3));

    auto binary = fetch(client, {{"url", url("/api/binary")}, {"responseType", "base64"}});
    EXPECT_EQ(binary.value["body"], "AP+A");

    auto missing = fetch(client, {{"url", url("/api/nothing")}});
    // A 404 still arrives as ok with its status and body.
    ASSERT_TRUE(missing.ok);  // a status is an answer, not a failure
    EXPECT_EQ(missing.value["status"], 404);
    EXPECT_EQ(missing.value["body"], "missing");
}

TEST_F(HttpClientTest, APageCancelsItsOwnRequestsOnly) {
    desktop::HttpClient client(options());
    Pending hanging(client, {{"url", url("/api/hang")}, {"rid", "r1"}});
    // Waits until the first request has reached the server, so the twin with the same rid meets a
    // running request.
    ASSERT_TRUE(server_.wait_for(1));
    Pending twin(client, {{"url", url("/api/hang")}, {"rid", "r1"}});
    EXPECT_EQ(twin.wait().error, "http:fetch: a request with this rid is running");
    // Only the window that owns a rid can cancel it. After cancelling, the rid is free again, so a
    // second cancel returns false.
    EXPECT_FALSE(client.cancel("print", "r1"));
    EXPECT_TRUE(client.cancel("main", "r1"));
    EXPECT_EQ(hanging.wait().error, "http:fetch was cancelled");
    EXPECT_FALSE(client.cancel("main", "r1"));  // gone with its request
}

TEST_F(HttpClientTest, ATimeOutEndsTheRequest) {
    desktop::HttpClient client(options());
    // timeout is in milliseconds. The hanging route never answers, so the fetch ends with "timed
    // out".
    auto o = fetch(client, {{"url", url("/api/hang")}, {"timeout", 300}});
    EXPECT_EQ(o.error, "http:fetch timed out");

    desktop::HttpOptions capped = options();
    capped.max_timeout_ms = 1000;
    desktop::HttpClient strict(capped);
    // A timeout above max_timeout_ms is refused as an argument error, before any request is sent.
    EXPECT_EQ(fetch(strict, {{"url", url("/api/echo")}, {"timeout", 5000}}).error,
              "invalid arguments of http:fetch: `timeout` is above 1000 ms");
}

TEST_F(HttpClientTest, ClosingTheClientEndsWhatRuns) {
    // Pending outlives the client, so its wait runs after the client is destroyed. The hanging
    // fetch must then end as cancelled.
    std::optional<Pending> hanging;
    {
        desktop::HttpClient client(options());
        hanging.emplace(client, json{{"url", url("/api/hang")}});
        ASSERT_TRUE(server_.wait_for(1));
    }
    EXPECT_EQ(hanging->wait().error, "http:fetch was cancelled");
}

}  // namespace
