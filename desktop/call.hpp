// One call from a page: its name, the window it came from, its arguments (a JSON value, or
// bytes when the page passed a Uint8Array or ArrayBuffer) and a settle-once responder.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace desktop {

using Bytes = std::vector<std::uint8_t>;

// How a call ends, as the page sees it: a JSON text (parsed in the page), bytes (a Uint8Array)
// or a rejection with a message.
struct Reply {
    enum class Kind { Json, Bytes, Error };
    Kind kind = Kind::Json;
    std::string text;  // the JSON text, or the rejection's message
    Bytes bytes;
};

// Settles a call exactly once, from any thread; the first settle wins and later ones are
// ignored. Copies share the call. When the last copy goes away unsettled, the call is rejected
// with "<name> was dropped without an answer", so a page never waits for ever.
class Responder {
  public:
    using Deliver = std::function<void(Reply)>;

    Responder() = default;
    // `deliver` runs once, on the thread that settles (the framework's deliver moves the reply
    // to the main thread itself). `name` only names the call in the drop text.
    Responder(std::string name, Deliver deliver);

    bool resolve_json(std::string json_text);
    bool resolve_value(const nlohmann::json& value);  // written compactly
    bool resolve_bytes(Bytes bytes);
    bool reject(std::string message);
    bool settled() const;

  private:
    struct State;
    bool settle(Reply reply);
    std::shared_ptr<State> state_;
};

using Args = std::variant<nlohmann::json, Bytes>;

struct Call {
    std::string name;    // command name, or "<plugin>:<operation>"
    std::string window;  // label of the calling window
    Args args;           // a JSON value ({} when the page passed none) or bytes
    Responder respond;

    const nlohmann::json& json() const;  // the JSON arguments; null when bytes were passed
    const Bytes* bytes() const;          // the bytes, or nullptr
};

}  // namespace desktop
