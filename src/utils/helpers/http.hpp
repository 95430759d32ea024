// One-shot HTTP GET for the start-up requests (libcurl). Certificate checks stay on; connect
// and total time-outs are bounded, and a time-out counts as no answer. Neither the address's
// query nor any header or body is logged.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace oru::http {

struct Response {
    long status = 0;
    std::string body;
};

struct Limits {
    std::chrono::milliseconds connect = std::chrono::seconds(15);
    std::chrono::milliseconds total = std::chrono::seconds(60);
};

// The answer, or none when no answer came (no connection, name resolution or TLS failure,
// time-out, a body cut short).
std::optional<Response> get(const std::string& url, Limits limits = {});

// The form `init` takes, so that tests can inject the platform's answers.
using Getter = std::function<std::optional<Response>(const std::string& url)>;

}  // namespace oru::http
