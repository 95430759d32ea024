/*
 * Turns one request line into one answer line: it refuses NUL bytes, parses the JSON, requires a
 * text "command", hands the call to the dispatcher and blocks on a promise until the reply
 * callback sets it. Names the dispatcher does not take are rejected here with not-found text, so
 * the wait gets a value.
 */
#include "console.hpp"

#include <future>
#include <utility>

#include "utils/json.hpp"

namespace oru::console {

namespace {

// The text is JSON-escaped by append_json_string, so quotes or newlines in it keep the answer one
// line.
std::string error_line(std::string_view text) {
    std::string out = "{\"error\":";
    oru::append_json_string(out, text);
    out += '}';
    return out;
}

}  // namespace

std::string handle_line(oru::Dispatcher& dispatcher, const std::string& line) {
    if (line.find('\0') != std::string::npos) {
        return error_line("request holds a NUL byte: a request is one line of JSON text");
    }
    oru::Json request;
    try {
        request = oru::parse_json_text(line);
    } catch (const oru::Refusal& refused) {
        return error_line("request is not JSON (" + std::string(refused.what()) +
                          "): expected {\"command\": NAME, \"args\": {...}}");
    }
    if (!request.is_object() || !request.contains("command") || !request["command"].is_string()) {
        return error_line("request must be an object with a text \"command\"");
    }
    const std::string name = request["command"];
    std::promise<std::pair<bool, std::string>> done;
    auto answer = done.get_future();
    // Moved, never copied: a copy would recurse once per level of the arguments.
    oru::Json args = oru::Json::object();
    // Without "args" the command gets an empty object.
    if (const auto it = request.find("args"); it != request.end()) args = std::move(*it);
    oru::Call call{name, std::move(args), oru::Reply([&done](bool ok, std::string payload) {
                       done.set_value({ok, std::move(payload)});
                   })};
    if (!dispatcher.invoke(call)) call.reply.reject(oru::not_found_text(name));
    auto [ok, payload] = answer.get();
    // A successful payload is spliced in unescaped, so it must already be JSON text; payload [1]
    // gives {"ok":[1]}.
    return ok ? "{\"ok\":" + payload + "}" : error_line(payload);
}

}  // namespace oru::console
