// The host's end of the command channel: a page's message is checked for its sender and its
// grant, then dispatched to a plug-in's operation or the command handler; the answer goes back
// through WebKit's reply on the main thread.
#include <optional>

#include "desktop/app_impl.hpp"
#include "desktop/channel.hpp"
#include "desktop/log.hpp"

namespace desktop {

namespace {

using detail::run_on_main;

// One page call waiting for its answer: WebKit's reply (which must be answered, else the
// page's promise settles with undefined at once) and the message value, whose script context
// makes the answer's value. Both are released on the main thread only.
struct PendingReply {
    WebKitScriptMessageReply* reply;
    GRef<JSCValue> value;
    ~PendingReply() { webkit_script_message_reply_unref(reply); }
};

std::shared_ptr<PendingReply> make_pending(WebKitScriptMessageReply* reply, JSCValue* value) {
    auto* p =
        new PendingReply{webkit_script_message_reply_ref(reply), GRef<JSCValue>::share(value)};
    return std::shared_ptr<PendingReply>(p,
                                         [](PendingReply* q) { run_on_main([q] { delete q; }); });
}

void send_reply(PendingReply& p, const Reply& r) {
    JSCContext* ctx = jsc_value_get_context(p.value.get());
    switch (r.kind) {
        case Reply::Kind::Json: {
            auto v = GRef<JSCValue>::adopt(jsc_value_new_string(ctx, r.text.c_str()));
            webkit_script_message_reply_return_value(p.reply, v.get());
            break;
        }
        case Reply::Kind::Bytes: {
            // Typed arrays do not survive the trip to the page: they travel as base64 text.
            GCharPtr b64(g_base64_encode(r.bytes.data(), r.bytes.size()));
            auto obj = GRef<JSCValue>::adopt(jsc_value_new_object(ctx, nullptr, nullptr));
            auto text = GRef<JSCValue>::adopt(jsc_value_new_string(ctx, b64.get()));
            jsc_value_object_set_property(obj.get(), "bytes", text.get());
            webkit_script_message_reply_return_value(p.reply, obj.get());
            break;
        }
        case Reply::Kind::Error:
            webkit_script_message_reply_return_error_message(p.reply, r.text.c_str());
            break;
    }
}

std::optional<std::string> string_property(JSCValue* object, const char* name) {
    if (!jsc_value_is_object(object)) return std::nullopt;
    auto v = GRef<JSCValue>::adopt(jsc_value_object_get_property(object, name));
    if (!v || !jsc_value_is_string(v.get())) return std::nullopt;
    GCharPtr s(jsc_value_to_string(v.get()));
    return std::string(s ? s.get() : "");
}

bool boolean_property(JSCValue* object, const char* name) {
    if (!jsc_value_is_object(object)) return false;
    auto v = GRef<JSCValue>::adopt(jsc_value_object_get_property(object, name));
    return v && jsc_value_is_boolean(v.get()) && jsc_value_to_boolean(v.get());
}

}  // namespace

using detail::logger;
using detail::report;

gboolean App::Impl::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                      WebKitScriptMessageReply* reply, gpointer data) {
    auto* link = static_cast<ViewLink*>(data);
    link->impl->receive(*link, value, reply);
    return TRUE;
}

void App::Impl::receive(const ViewLink& link, JSCValue* value, WebKitScriptMessageReply* reply) {
    auto name = string_property(value, "name");
    auto pending = make_pending(reply, value);
    Responder responder(name ? *name : std::string("call"), [pending](Reply r) {
        run_on_main([pending, r = std::move(r)] { send_reply(*pending, r); });
    });
    if (!name) {
        responder.reject("invalid call");
        return;
    }
    Message message;
    message.name = *name;
    message.origin = string_property(value, "origin").value_or("");
    message.top = boolean_property(value, "top");
    message.bytes_base64 = string_property(value, "bytes");
    message.json = string_property(value, "json").value_or("{}");
    receive_message(link.label, link.view, std::move(message), std::move(responder));
}

void App::Impl::receive_message(const std::string& label, WebKitWebView* view, Message message,
                                Responder responder) {
    const std::string& name = message.name;
    channel::Sender sender;
    sender.reported_origin = message.origin;
    sender.reported_top = message.top;
    const char* view_uri = webkit_web_view_get_uri(view);
    sender.view_uri = view_uri ? view_uri : "";
    auto it = windows.find(label);
    sender.view_owned = it != windows.end() && it->second->web_view() == view;
    if (!channel::sender_allowed(sender, context.app_scheme)) {
        logger()->warn("refused call {} from a sender that is not the app's page",
                       log::escaped(name));
        responder.reject(name + " refused: the sender is not the app's page");
        return;
    }

    Call call;
    call.name = name;
    call.window = label;
    if (message.bytes_base64) {
        gsize size = 0;
        std::unique_ptr<guchar, GFreeDeleter> data(
            g_base64_decode(message.bytes_base64->c_str(), &size));
        call.args = Bytes(data.get(), data.get() + size);
    } else {
        // Held to the depth limit here, once for every operation and command.
        std::string refusal;
        auto json = channel::parse_arguments(message.json, refusal);
        if (!json) {
            logger()->warn("refused call {}: its arguments are {}", log::escaped(name), refusal);
            responder.reject("invalid arguments of " + name + ": " + refusal);
            return;
        }
        call.args = std::move(*json);
    }
    call.respond = std::move(responder);
    dispatch(std::move(call));
}

void App::Impl::dispatch(Call call) {
    const std::string name = call.name;
    // Kept so that a refusal can still be answered after the call has been handed on.
    Responder keep = call.respond;
    if (!context.grants.allows(call.window, call_identifier(name))) {
        logger()->warn("refused call {} from window {}: not granted", log::escaped(name),
                       log::escaped(call.window));
        keep.reject(name + " not allowed on window " + call.window);
        return;
    }
    try {
        if (auto colon = name.find(':'); colon != std::string::npos) {
            std::string plugin_name = name.substr(0, colon);
            std::string operation = name.substr(colon + 1);
            for (auto& plugin : plugins) {
                if (plugin.name != plugin_name) continue;
                auto op = plugin.operations.find(operation);
                if (op != plugin.operations.end()) {
                    op->second(*self, std::move(call));
                    return;
                }
            }
        } else if (handler && handler(std::move(call))) {
            return;
        }
        keep.reject("Command " + name + " not found");
    } catch (...) {
        report(std::current_exception());
        keep.reject(name + " failed");
    }
}

}  // namespace desktop
