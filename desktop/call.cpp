/*
 * Every Responder copy shares one State that holds the deliver callback. Each settle moves that
 * callback out under the mutex, and only the settle that finds it non-empty delivers. If the last
 * copy drops State while the callback is still there, the destructor delivers an Error reply
 * instead.
 */
#include "desktop/call.hpp"

#include <mutex>

namespace desktop {

struct Responder::State {
    std::string name;
    std::mutex mutex;
    Deliver deliver;  // emptied by the settle that wins
    // This runs only when the last copy is destroyed, so no other settle can race it and no lock
    // is taken.
    ~State() {
        if (deliver) {
            Reply r;
            r.kind = Reply::Kind::Error;
            r.text = name + " was dropped without an answer";
            deliver(std::move(r));
        }
    }
};

Responder::Responder(std::string name, Deliver deliver) : state_(std::make_shared<State>()) {
    state_->name = std::move(name);
    state_->deliver = std::move(deliver);
}

bool Responder::settle(Reply reply) {
    // A default-constructed Responder has no state: it never delivers, and settled() reports true.
    if (!state_) return false;
    Deliver deliver;
    {
        std::lock_guard lock(state_->mutex);
        deliver = std::move(state_->deliver);
        // Nulling after the move leaves the member empty whatever state a moved-from std::function
        // is in, so any later settle returns false.
        state_->deliver = nullptr;
    }
    if (!deliver) return false;
    // The callback runs outside the lock, so a deliver that calls settled() or settles this
    // responder again does not deadlock.
    deliver(std::move(reply));
    return true;
}

bool Responder::resolve_json(std::string json_text) {
    Reply r;
    r.kind = Reply::Kind::Json;
    r.text = std::move(json_text);
    return settle(std::move(r));
}

bool Responder::resolve_value(const nlohmann::json& value) {
    // Invalid UTF-8 in strings is replaced with U+FFFD instead of making dump throw.
    return resolve_json(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

bool Responder::resolve_bytes(Bytes bytes) {
    Reply r;
    r.kind = Reply::Kind::Bytes;
    r.bytes = std::move(bytes);
    return settle(std::move(r));
}

bool Responder::reject(std::string message) {
    Reply r;
    r.kind = Reply::Kind::Error;
    r.text = std::move(message);
    return settle(std::move(r));
}

bool Responder::settled() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return !state_->deliver;
}

const nlohmann::json& Call::json() const {
    // A static null keeps the returned reference valid when the arguments are bytes.
    static const nlohmann::json kNull;
    if (const auto* j = std::get_if<nlohmann::json>(&args)) return *j;
    return kNull;
}

const Bytes* Call::bytes() const {
    return std::get_if<Bytes>(&args);
}

}  // namespace desktop
