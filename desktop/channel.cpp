/*
 * These are the scripts and checks of the page–native channel. A page's invoke dispatches a
 * __desktop_call DOM event. The isolated-world bridge forwards that event to the message handler
 * with the page's origin and top-frame flag. It then answers with a __desktop_reply event matched
 * by id. Native events reach listen handlers through __desktopEmit and __desktop_event. Argument
 * JSON goes through a depth-limited builder, and sender_allowed decides whether a message may be
 * acted on.
 */
#include "desktop/channel.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

#include "desktop/navigation.hpp"

namespace desktop::channel {

namespace {

// This quotes the text as a JSON string, which also serves as a JavaScript string literal; invalid
// UTF-8 is replaced instead of throwing.
std::string js_string(std::string_view text) {
    return nlohmann::json(std::string(text))
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Main world of the top frame. The page talks to the bridge only through DOM events on the
// document, which both worlds share; event details are cloned from world to world.
constexpr const char* kPageScript = R"JS((() => {
  if (window.__DESKTOP__) return;
  const pending = new Map();
  const listeners = new Map();
  let nextId = 1;
  document.addEventListener('__desktop_reply', (e) => {
    const d = e.detail;
    if (!d || typeof d.id !== 'number') return;
    const p = pending.get(d.id);
    if (!p) return;
    pending.delete(d.id);
    if (!d.ok) { p.reject(d.error); return; }
    if (d.bytes instanceof Uint8Array) { p.resolve(d.bytes); return; }
    try { p.resolve(JSON.parse(d.json)); } catch (err) { p.reject(String(err)); }
  });
  document.addEventListener('__desktop_event', (e) => {
    const d = e.detail;
    if (!d || typeof d.event !== 'string') return;
    const set = listeners.get(d.event);
    if (!set) return;
    let payload;
    try { payload = JSON.parse(d.payload); } catch (err) { return; }
    for (const handler of [...set]) {
      try { handler({ event: d.event, payload }); } catch (err) { console.error(err); }
    }
  });
  function invoke(name, args) {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      let detail;
      if (args instanceof Uint8Array || args instanceof ArrayBuffer) {
        detail = { id, name: String(name), bytes: new Uint8Array(args) };
      } else {
        let json;
        try { json = JSON.stringify(args === undefined ? {} : args); } catch (err) { reject(String(err)); return; }
        detail = { id, name: String(name), json };
      }
      pending.set(id, { resolve, reject });
      document.dispatchEvent(new CustomEvent('__desktop_call', { detail }));
    });
  }
  function listen(event, handler) {
    const name = String(event);
    if (!listeners.has(name)) listeners.set(name, new Set());
    listeners.get(name).add(handler);
    return () => { const set = listeners.get(name); if (set) set.delete(handler); };
  }
  Object.defineProperty(window, '__DESKTOP__', {
    value: Object.freeze({ invoke, listen }), writable: false, configurable: false,
  });
})();
)JS";

// Isolated world of the top frame: the only script that sees the message handler.
constexpr const char* kBridgeScript = R"JS((() => {
  const handler = window.webkit.messageHandlers.desktop;
  const toBase64 = (bytes) => {
    if (typeof bytes.toBase64 === 'function') return bytes.toBase64();
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(s);
  };
  const fromBase64 = (text) => {
    if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(text);
    const s = atob(text);
    const bytes = new Uint8Array(s.length);
    for (let i = 0; i < s.length; i++) bytes[i] = s.charCodeAt(i);
    return bytes;
  };
  const answer = (detail) => document.dispatchEvent(new CustomEvent('__desktop_reply', { detail }));
  document.addEventListener('__desktop_call', async (e) => {
    const d = e.detail;
    if (!d || typeof d.id !== 'number' || typeof d.name !== 'string') return;
    const message = { name: d.name, origin: location.origin, top: window === window.top };
    if (d.bytes instanceof Uint8Array) message.bytes = toBase64(d.bytes);
    else message.json = typeof d.json === 'string' ? d.json : '{}';
    let reply;
    try {
      const r = await handler.postMessage(message);
      if (r !== null && typeof r === 'object' && typeof r.bytes === 'string') reply = { id: d.id, ok: true, bytes: fromBase64(r.bytes) };
      else reply = { id: d.id, ok: true, json: typeof r === 'string' ? r : 'null' };
    } catch (err) {
      reply = { id: d.id, ok: false, error: err && err.message !== undefined ? err.message : String(err) };
    }
    answer(reply);
  });
  window.__desktopEmit = (event, payload) =>
    document.dispatchEvent(new CustomEvent('__desktop_event', { detail: { event, payload } }));
})();
)JS";

// Builds the value of a JSON text as the default reader does (a member named twice keeps its
// last value), with its own stack of open values, so it never recurses however deep the text,
// and stops at the first value that goes deeper than the limit: a deep text costs no more
// than the limit.
class LimitedBuilder {
  public:
    // Values are written straight into the caller's object; after a failed parse it may hold a
    // partial value, which parse_arguments discards.
    explicit LimitedBuilder(nlohmann::json& root) : root_(root) {}

    // Both a depth refusal and a syntax error end the parse with false; this flag tells them
    // apart.
    bool too_deep = false;

    bool null() { return put(nullptr); }
    bool boolean(bool v) { return put(v); }
    bool number_integer(nlohmann::json::number_integer_t v) { return put(v); }
    bool number_unsigned(nlohmann::json::number_unsigned_t v) { return put(v); }
    bool number_float(nlohmann::json::number_float_t v, const std::string&) { return put(v); }
    bool string(std::string& v) { return put(std::move(v)); }
    bool binary(nlohmann::json::binary_t& v) { return put(nlohmann::json::binary(std::move(v))); }
    // The key is held until its value arrives; a repeated key overwrites the earlier member
    // through operator[].
    bool key(std::string& k) {
        key_ = std::move(k);
        return true;
    }
    bool start_object(std::size_t) { return open(nlohmann::json::object()); }
    bool start_array(std::size_t) { return open(nlohmann::json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    // Returning false stops sax_parse, which then returns false itself.
    bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception&) {
        return false;
    }

  private:
    // Where the next value goes: the root, the open object's member `key_` or the open array's
    // end.
    nlohmann::json& slot(nlohmann::json v) {
        // Assigning to the root returns a reference to it, so a top-level object or array becomes
        // the first open value on the stack.
        if (stack_.empty()) return root_ = std::move(v);
        nlohmann::json& open = *stack_.back();
        if (open.is_object()) return open[key_] = std::move(v);
        // The pointers on the stack stay valid: a container is only appended to while it is the
        // innermost open one, so no open container's storage moves.
        open.push_back(std::move(v));
        return open.back();
    }
    bool put(nlohmann::json v) {
        slot(std::move(v));
        return true;
    }
    // The arguments themselves are the first level; below them `kArgumentDepthLimit` more.
    bool open(nlohmann::json v) {
        // With a limit of L the stack may hold L+1 open values. For L=2, "[[[1]]]" passes, and
        // "[[[[1]]]]" is refused when the fourth "[" arrives.
        if (stack_.size() >= kArgumentDepthLimit + 1) {
            too_deep = true;
            return false;
        }
        stack_.push_back(&slot(std::move(v)));
        return true;
    }
    bool close() {
        // The parser only reports an end after its matching start, so the stack is non-empty here.
        stack_.pop_back();
        return true;
    }

    nlohmann::json& root_;
    std::vector<nlohmann::json*> stack_;
    std::string key_;
};

}  // namespace

std::optional<nlohmann::json> parse_arguments(std::string_view text, std::string& refusal) {
    nlohmann::json json;
    LimitedBuilder builder(json);
    // Parsing is strict, so trailing non-whitespace ("1 2") fails and is reported as not JSON.
    if (!nlohmann::json::sax_parse(text, &builder)) {
        refusal = builder.too_deep
                      ? "nested deeper than " + std::to_string(kArgumentDepthLimit) + " levels"
                      : "not JSON";
        return std::nullopt;
    }
    return json;
}

bool sender_allowed(const Sender& sender, std::string_view app_scheme) {
    const std::string origin = std::string(app_scheme) + "://localhost";
    // All four conditions must hold: the view is owned, and the bridge reported a top frame and
    // exactly the app origin. The view's own URI must also pass is_app_origin, so what the script
    // reports never decides alone.
    return sender.view_owned && sender.reported_top && sender.reported_origin == origin &&
           is_app_origin(sender.view_uri, app_scheme);
}

std::string page_script() {
    return kPageScript;
}
std::string bridge_script() {
    return kBridgeScript;
}

// Both event and payload are passed as string literals, and the page side drops the event if
// JSON.parse fails on the payload. The guard makes this a no-op on a page where __desktopEmit is
// not installed.
std::string emit_script(std::string_view event, std::string_view payload_json) {
    return "window.__desktopEmit && window.__desktopEmit(" + js_string(event) + ", " +
           js_string(payload_json) + ");";
}

}  // namespace desktop::channel
