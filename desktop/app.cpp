#include "desktop/app.hpp"

#include <cmath>
#include <cstdio>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include <unistd.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "desktop/asset_protocol.hpp"
#include "desktop/assets.hpp"
#include "desktop/channel.hpp"
#include "desktop/glib_ptr.hpp"
#include "desktop/log.hpp"
#include "desktop/navigation.hpp"
#include "desktop/print.hpp"

namespace desktop {

namespace {

std::thread::id g_main_thread = std::this_thread::get_id();
std::mutex g_failure_mutex;
FailureHandler g_failure_handler;

std::shared_ptr<spdlog::logger> logger() {
    return log::logger("desktop");
}

void log_failure(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        logger()->error("unhandled failure: {}", e.what());
    } catch (...) {
        logger()->error("unhandled failure of an unknown kind");
    }
}

void report(std::exception_ptr error) {
    FailureHandler handler;
    {
        std::lock_guard lock(g_failure_mutex);
        handler = g_failure_handler;
    }
    if (!handler) {
        log_failure(error);
        return;
    }
    try {
        handler(error);
    } catch (...) {
        log_failure(std::current_exception());
    }
}

gboolean run_posted(gpointer data) {
    auto* work = static_cast<std::function<void()>*>(data);
    try {
        (*work)();
    } catch (...) {
        report(std::current_exception());
    }
    return G_SOURCE_REMOVE;
}

void delete_posted(gpointer data) {
    delete static_cast<std::function<void()>*>(data);
}

// Now when already on the main thread, else posted there.
void run_on_main(std::function<void()> work) {
    if (on_main_thread()) {
        work();
    } else {
        post_to_main(std::move(work));
    }
}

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

void finish(WebKitURISchemeRequest* request, int status, const char* reason, Bytes bytes,
            const std::string& content_type) {
    auto* heap = new Bytes(std::move(bytes));
    GBytes* gbytes = g_bytes_new_with_free_func(
        heap->data(), heap->size(), [](gpointer p) { delete static_cast<Bytes*>(p); }, heap);
    auto stream = GRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(gbytes));
    auto length = static_cast<gint64>(g_bytes_get_size(gbytes));
    g_bytes_unref(gbytes);
    auto response =
        GRef<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), length));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), reason);
    if (!content_type.empty())
        webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

const char* reason_for(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        default:
            return "Internal Server Error";
    }
}

// "3.3.13" -> 3, 3, 13; missing parts are 0.
void parse_version(const std::string& text, guint64& major, guint64& minor, guint64& micro) {
    unsigned long a = 0, b = 0, c = 0;
    std::sscanf(text.c_str(), "%lu.%lu.%lu", &a, &b, &c);
    major = a;
    minor = b;
    micro = c;
}

const std::set<std::string> kReservedPlugins{"app", "window", "webview", "command"};

}  // namespace

// ---------------------------------------------------------------------------------------------

struct App::Impl {
    App* self = nullptr;
    Context context;
    std::vector<std::string> args;
    // The program's file as it was at start. A restart runs what is at that path now, which
    // an installed update has replaced; "/proc/self/exe" would still run the old image.
    std::string executable;
    bool automation = false;
    std::vector<Plugin> plugins;
    CommandHandler handler;
    SetupHook setup;
    AssetScope scope;
    GRef<WebKitWebContext> web_context;
    std::map<std::string, std::unique_ptr<Window>> windows;
    std::vector<std::string> window_order;  // labels in creation order
    int exit_code = 0;
    bool quit_requested = false;
    bool destroying = false;
    bool shut_down = false;

    // What the signal handlers of one web view need; freed with the handler's connection.
    struct ViewLink {
        Impl* impl;
        std::string label;
        WebKitWebView* view;
    };

    std::string origin() const { return context.app_scheme + "://localhost"; }

    std::string page_url(const std::string& url) const {
        if (is_app_origin(url, context.app_scheme)) return url;
        auto colon = url.find(':');
        auto slash = url.find('/');
        if (colon != std::string::npos && (slash == std::string::npos || colon < slash))
            throw Error("a window shows only pages of the app's origin");
        return url.starts_with("/") ? origin() + url : origin() + "/" + url;
    }

    // --- web context ------------------------------------------------------------------------

    void make_web_context() {
        namespace fs = std::filesystem;
        fs::path data = context.web_data_dir;
        fs::path cache = context.web_cache_dir;
        if (data.empty())
            data = fs::path(g_get_user_data_dir()) / context.identity.identifier / "webview";
        if (cache.empty())
            cache = fs::path(g_get_user_cache_dir()) / context.identity.identifier / "webview";
        auto manager = GRef<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
            "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
        web_context = GRef<WebKitWebContext>::adopt(
            webkit_web_context_new_with_website_data_manager(manager.get()));
        WebKitWebContext* ctx = web_context.get();
        webkit_web_context_set_sandbox_enabled(ctx, TRUE);

        webkit_web_context_register_uri_scheme(ctx, context.app_scheme.c_str(), &on_app_request,
                                               this, nullptr);
        webkit_web_context_register_uri_scheme(ctx, context.asset_scheme.c_str(), &on_asset_request,
                                               this, nullptr);
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(ctx);
        webkit_security_manager_register_uri_scheme_as_secure(security, context.app_scheme.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security,
                                                                    context.app_scheme.c_str());
        webkit_security_manager_register_uri_scheme_as_secure(security,
                                                              context.asset_scheme.c_str());

        if (automation) {
            webkit_web_context_set_automation_allowed(ctx, TRUE);
            g_signal_connect(ctx, "automation-started", G_CALLBACK(&on_automation_started), this);
        }
    }

    static void on_app_request(WebKitURISchemeRequest* request, gpointer data) {
        auto* impl = static_cast<Impl*>(data);
        const char* path = webkit_uri_scheme_request_get_path(request);
        auto served = serve_asset(impl->context.assets, path ? path : "/");
        if (!served) {
            finish(request, 404, reason_for(404), {}, "text/plain");
            return;
        }
        finish(request, 200, reason_for(200), std::move(served->bytes), served->content_type);
    }

    static void on_asset_request(WebKitURISchemeRequest* request, gpointer data) {
        auto* impl = static_cast<Impl*>(data);
        const char* path = webkit_uri_scheme_request_get_path(request);
        auto response = serve_file(impl->scope, path ? path : "");
        finish(request, response.status, reason_for(response.status), std::move(response.bytes),
               response.content_type);
    }

    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                      gpointer data) {
        auto* impl = static_cast<Impl*>(data);
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, impl->context.identity.product_name.c_str());
        guint64 major = 0, minor = 0, micro = 0;
        parse_version(impl->context.identity.version, major, minor, micro);
        webkit_application_info_set_version(info, major, minor, micro);
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        g_signal_connect(session, "create-web-view", G_CALLBACK(&on_create_web_view), impl);
    }

    // The driver's session drives the app's own first window.
    static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
        auto* impl = static_cast<Impl*>(data);
        for (const auto& label : impl->window_order) {
            if (auto it = impl->windows.find(label); it != impl->windows.end())
                return WEBKIT_WEB_VIEW(it->second->web_view());
        }
        if (impl->context.windows.empty()) return nullptr;
        try {
            return WEBKIT_WEB_VIEW(
                impl->self->create_window(impl->context.windows.front()).web_view());
        } catch (...) {
            report(std::current_exception());
            return nullptr;
        }
    }

    // --- windows ------------------------------------------------------------------------------

    Window& create_window(const WindowConfig& config) {
        if (windows.count(config.label))
            throw Error("a window with the label \"" + config.label + "\" exists already");
        std::string url = page_url(config.url);

        WebKitUserContentManager* ucm = webkit_user_content_manager_new();
        webkit_user_content_manager_register_script_message_handler_with_reply(
            ucm, channel::kHandlerName, channel::kWorldName);
        std::string pattern = origin() + "/*";
        const char* allow[] = {pattern.c_str(), nullptr};
        std::string page = channel::page_script();
        std::string bridge = channel::bridge_script();
        WebKitUserScript* page_script =
            webkit_user_script_new(page.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
        WebKitUserScript* bridge_script = webkit_user_script_new_for_world(
            bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, channel::kWorldName, allow, nullptr);
        webkit_user_content_manager_add_script(ucm, bridge_script);
        webkit_user_content_manager_add_script(ucm, page_script);
        webkit_user_script_unref(page_script);
        webkit_user_script_unref(bridge_script);
        // The plug-ins' scripts come after the call function they use.
        for (const auto& plugin : plugins) {
            if (plugin.page_script.empty()) continue;
            WebKitUserScript* script = webkit_user_script_new(
                plugin.page_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
            webkit_user_content_manager_add_script(ucm, script);
            webkit_user_script_unref(script);
        }

        auto* view = WEBKIT_WEB_VIEW(g_object_new(
            WEBKIT_TYPE_WEB_VIEW, "web-context", web_context.get(), "user-content-manager", ucm,
            "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
        g_object_unref(ucm);  // the view holds it

        WebKitSettings* settings = webkit_web_view_get_settings(view);
        // The page is forms and tables: nothing in it needs GPU compositing (no WebGL, video or
        // 3D scenes), and the accelerated path costs the web process a GL stack of its own,
        // which on a machine without a usable GPU is a software rasterizer: about 90 MiB more
        // and a slower first paint, for the same pixels.
        webkit_settings_set_hardware_acceleration_policy(settings,
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        // One document for the whole session: a page the app leaves (a new document after the
        // session changes) is never shown again from history, so keeping it frozen in memory
        // would only hold its whole script heap.
        webkit_settings_set_enable_page_cache(settings, FALSE);
        // Developer extras stay at WebKit's default (off): no inspector in a released build.

        std::string signal =
            std::string("script-message-with-reply-received::") + channel::kHandlerName;
        g_signal_connect_data(
            ucm, signal.c_str(), G_CALLBACK(&on_script_message),
            new ViewLink{this, config.label, view},
            [](gpointer p, GClosure*) { delete static_cast<ViewLink*>(p); }, GConnectFlags(0));
        g_signal_connect(view, "decide-policy", G_CALLBACK(&on_decide_policy), this);
        g_signal_connect(view, "load-failed", G_CALLBACK(&on_load_failed), this);
        g_signal_connect_data(
            view, "load-changed", G_CALLBACK(&on_load_changed),
            new ViewLink{this, config.label, view},
            [](gpointer p, GClosure*) { delete static_cast<ViewLink*>(p); }, GConnectFlags(0));

        GtkWidget* gwin = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        GtkWindow* win = GTK_WINDOW(gwin);
        gtk_window_set_title(win, config.title.c_str());
        gtk_window_set_default_size(win, config.width, config.height);
        gtk_window_set_resizable(win, config.resizable ? TRUE : FALSE);
        if (config.centered) gtk_window_set_position(win, GTK_WIN_POS_CENTER);
        gtk_window_set_focus_on_map(win, config.focused ? TRUE : FALSE);
        set_icon(win);
        gtk_container_add(GTK_CONTAINER(gwin), GTK_WIDGET(view));
        // The page asked to close itself (window.close()).
        g_signal_connect_swapped(view, "close", G_CALLBACK(&gtk_widget_destroy), gwin);
        g_signal_connect_data(
            gwin, "destroy", G_CALLBACK(&on_window_destroyed),
            new ViewLink{this, config.label, view},
            [](gpointer p, GClosure*) { delete static_cast<ViewLink*>(p); }, GConnectFlags(0));

        auto window = std::unique_ptr<Window>(new Window(config.label, win, view));
        Window& ref = *window;
        windows.emplace(config.label, std::move(window));
        window_order.push_back(config.label);

        if (config.maximized) gtk_window_maximize(win);
        webkit_web_view_load_uri(view, url.c_str());
        if (config.visible) {
            gtk_widget_show_all(gwin);
            if (config.focused) gtk_window_present(win);
        }
        return ref;
    }

    void set_icon(GtkWindow* win) {
        if (!context.icon) return;
        const Icon& icon = *context.icon;
        auto expected =
            static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4;
        if (icon.width <= 0 || icon.height <= 0 || icon.rgba.size() != expected) {
            logger()->warn("the window icon is not {}x{} RGBA; no icon is set", icon.width,
                           icon.height);
            return;
        }
        GBytes* bytes = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8,
                                                      icon.width, icon.height, icon.width * 4);
        g_bytes_unref(bytes);
        gtk_window_set_icon(win, pixbuf);
        g_object_unref(pixbuf);
    }

    // Tells the plug-ins that the page of `label` has gone.
    void end_page(const std::string& label) {
        for (auto& plugin : plugins) {
            if (!plugin.page_ended) continue;
            try {
                plugin.page_ended(*self, label);
            } catch (...) {
                report(std::current_exception());
            }
        }
    }

    // Once: the plug-ins drop what they keep for this run.
    void shut_down_plugins() {
        if (shut_down) return;
        shut_down = true;
        for (auto& plugin : plugins) {
            if (!plugin.shutdown) continue;
            try {
                plugin.shutdown(*self);
            } catch (...) {
                report(std::current_exception());
            }
        }
    }

    // A new document has replaced the page (the first one included, which ends nothing).
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        if (event != WEBKIT_LOAD_COMMITTED) return;
        auto* link = static_cast<ViewLink*>(data);
        link->impl->end_page(link->label);
    }

    static void on_window_destroyed(GtkWidget*, gpointer data) {
        auto* link = static_cast<ViewLink*>(data);
        Impl* impl = link->impl;
        impl->windows.erase(link->label);
        std::erase(impl->window_order, link->label);
        impl->end_page(link->label);
        if (impl->windows.empty() && !impl->destroying && gtk_main_level() > 0) gtk_main_quit();
    }

    // --- navigation ---------------------------------------------------------------------------

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer data) {
        auto* impl = static_cast<Impl*>(data);
        switch (type) {
            case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
                WebKitNavigationAction* action =
                    webkit_navigation_policy_decision_get_navigation_action(
                        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                const char* uri =
                    webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                std::string url = uri ? uri : "";
                if (classify_new_window(url) == NewWindowAction::OpenExternally) {
                    shell_open(url);
                } else {
                    logger()->warn(
                        "refused a new window that is not an http, https, mailto or tel URL");
                }
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
                // Navigation actions do not tell the top frame from subframes; the response of
                // the top frame's document does, and stops the page from leaving the origin
                // before anything of the other page is shown.
                auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
                if (!webkit_response_policy_decision_is_main_frame_main_resource(response))
                    return FALSE;
                const char* uri = webkit_uri_request_get_uri(
                    webkit_response_policy_decision_get_request(response));
                if (uri && is_app_origin(uri, impl->context.app_scheme)) return FALSE;
                logger()->warn("refused a top-level navigation away from the app's origin");
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            default:
                return FALSE;
        }
    }

    // A failed top-level load elsewhere than the app's origin (a refused navigation, a scheme
    // nothing handles) keeps the app's page instead of showing an error page.
    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*,
                                   gpointer data) {
        auto* impl = static_cast<Impl*>(data);
        return uri && !is_app_origin(uri, impl->context.app_scheme) ? TRUE : FALSE;
    }

    // --- the channel --------------------------------------------------------------------------

    static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                                      WebKitScriptMessageReply* reply, gpointer data) {
        auto* link = static_cast<ViewLink*>(data);
        link->impl->receive(*link, value, reply);
        return TRUE;
    }

    void receive(const ViewLink& link, JSCValue* value, WebKitScriptMessageReply* reply) {
        auto name = string_property(value, "name");
        auto pending = make_pending(reply, value);
        Responder responder(name ? *name : std::string("call"), [pending](Reply r) {
            run_on_main([pending, r = std::move(r)] { send_reply(*pending, r); });
        });
        if (!name) {
            responder.reject("invalid call");
            return;
        }

        channel::Sender sender;
        sender.reported_origin = string_property(value, "origin").value_or("");
        sender.reported_top = boolean_property(value, "top");
        const char* view_uri = webkit_web_view_get_uri(link.view);
        sender.view_uri = view_uri ? view_uri : "";
        auto it = windows.find(link.label);
        sender.view_owned = it != windows.end() && it->second->web_view() == link.view;
        if (!channel::sender_allowed(sender, context.app_scheme)) {
            logger()->warn("refused call {} from a sender that is not the app's page", *name);
            responder.reject(*name + " refused: the sender is not the app's page");
            return;
        }

        Call call;
        call.name = *name;
        call.window = link.label;
        if (auto b64 = string_property(value, "bytes")) {
            gsize size = 0;
            std::unique_ptr<guchar, GFreeDeleter> data(g_base64_decode(b64->c_str(), &size));
            call.args = Bytes(data.get(), data.get() + size);
        } else {
            auto json = nlohmann::json::parse(string_property(value, "json").value_or("{}"),
                                              nullptr, false);
            if (json.is_discarded()) {
                responder.reject("invalid arguments of " + *name);
                return;
            }
            call.args = std::move(json);
        }
        call.respond = std::move(responder);
        dispatch(std::move(call));
    }

    void dispatch(Call call) {
        const std::string name = call.name;
        // Kept so that a refusal can still be answered after the call has been handed on.
        Responder keep = call.respond;
        if (!context.grants.allows(call.window, call_identifier(name))) {
            logger()->warn("refused call {} from window {}: not granted", name, call.window);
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

    // --- events -------------------------------------------------------------------------------

    void emit_now(const std::string* label, const std::string& event, const std::string& payload) {
        std::string script = channel::emit_script(event, payload);
        for (auto& [l, window] : windows) {
            if (label && l != *label) continue;
            auto* view = WEBKIT_WEB_VIEW(window->web_view());
            const char* uri = webkit_web_view_get_uri(view);
            if (!uri || !is_app_origin(uri, context.app_scheme)) continue;
            webkit_web_view_evaluate_javascript(view, script.c_str(), -1, channel::kWorldName,
                                                nullptr, nullptr, nullptr, nullptr);
        }
    }

    // --- the framework's own operations ---------------------------------------------------------

    static std::vector<Plugin> core_plugins() {
        auto plugin = [](std::string name, std::map<std::string, Operation> operations) {
            Plugin p;
            p.name = std::move(name);
            p.operations = std::move(operations);
            return p;
        };
        std::vector<Plugin> core;
        core.push_back(plugin(
            "app",
            {
                {"name",
                 [](App& a, Call c) { c.respond.resolve_value(a.identity().product_name); }},
                {"version", [](App& a, Call c) { c.respond.resolve_value(a.identity().version); }},
                {"identifier",
                 [](App& a, Call c) { c.respond.resolve_value(a.identity().identifier); }},
                {"framework_version",
                 [](App&, Call c) { c.respond.resolve_value(kFrameworkVersion); }},
                {"installer_kind",
                 [](App& a, Call c) {
                     const auto& kind = a.context().installer_kind;
                     c.respond.resolve_value(kind ? nlohmann::json(*kind) : nlohmann::json());
                 }},
            }));
        core.push_back(plugin("window", {
                                            {"close",
                                             [](App& a, Call c) {
                                                 std::string label = c.window;
                                                 c.respond.resolve_json("null");
                                                 a.post([&a, label] {
                                                     if (auto* w = a.window(label)) w->close();
                                                 });
                                             }},
                                            {"print", &print_window},
                                        }));
        core.push_back(plugin("webview", {{"create", &create_webview}}));
        return core;
    }

    // Args: {label, url, title?, width?, height?, focus?, center?, maximized?, resizable?}.
    static void create_webview(App& app, Call call) {
        const auto& j = call.json();
        WindowConfig config;
        try {
            if (!j.is_object() || !j.contains("label") || !j.contains("url"))
                throw std::invalid_argument("label and url are required");
            config.label = j.at("label").get<std::string>();
            config.url = j.at("url").get<std::string>();
            config.title = j.value("title", std::string());
            config.width = static_cast<int>(std::lround(j.value("width", 800.0)));
            config.height = static_cast<int>(std::lround(j.value("height", 600.0)));
            config.focused = j.value("focus", true);
            config.centered = j.value("center", false);
            config.maximized = j.value("maximized", false);
            config.resizable = j.value("resizable", true);
        } catch (const std::exception&) {
            call.respond.reject("invalid arguments of webview:create");
            return;
        }
        if (config.label.empty()) {
            call.respond.reject("invalid arguments of webview:create");
            return;
        }
        try {
            app.create_window(config);
        } catch (const Error& e) {
            call.respond.reject(e.what());
            return;
        }
        call.respond.resolve_json("null");
    }
};

// ---------------------------------------------------------------------------------------------

void Window::focus() {
    gtk_window_deiconify(GTK_WINDOW(window_));
    gtk_window_present(GTK_WINDOW(window_));
}

void Window::close() {
    gtk_window_close(GTK_WINDOW(window_));
}

// ---------------------------------------------------------------------------------------------

Builder& Builder::plugin(Plugin plugin) {
    plugins_.push_back(std::move(plugin));
    return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
    handler_ = std::move(handler);
    return *this;
}

Builder& Builder::setup(SetupHook hook) {
    setup_ = std::move(hook);
    return *this;
}

Builder& Builder::on_failure(FailureHandler handler) {
    on_failure_ = std::move(handler);
    return *this;
}

std::unique_ptr<App> Builder::build(Context context, int argc, char** argv) {
    g_main_thread = std::this_thread::get_id();
    {
        std::lock_guard lock(g_failure_mutex);
        g_failure_handler = on_failure_;
    }

    if (context.identity.identifier.empty()) throw Error("the application has no identifier");
    std::set<std::string> labels;
    for (const auto& w : context.windows) {
        if (w.label.empty() || !labels.insert(w.label).second)
            throw Error("window labels must be unique and not empty");
    }
    std::set<std::string> names;
    for (const auto& p : plugins_) {
        if (p.name.empty() || p.name.find(':') != std::string::npos ||
            kReservedPlugins.count(p.name) || !names.insert(p.name).second)
            throw Error("plug-in name \"" + p.name + "\" is reserved, invalid or used twice");
    }

    std::unique_ptr<App> app(new App());
    App::Impl& impl = *app->impl_;
    impl.self = app.get();
    impl.context = std::move(context);
    for (int i = 0; i < argc; ++i) impl.args.emplace_back(argv[i]);
    {
        std::error_code ec;
        auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (!ec) impl.executable = exe.string();
    }
    for (const auto& a : impl.args)
        if (a == "--automation") impl.automation = true;
    impl.plugins = App::Impl::core_plugins();
    for (auto& p : plugins_) impl.plugins.push_back(std::move(p));
    plugins_.clear();
    impl.handler = std::move(handler_);
    impl.setup = std::move(setup_);
    impl.scope = AssetScope(impl.context.asset_scope);

    for (auto& p : impl.plugins)
        if (p.setup) p.setup(*app);

    int gtk_argc = argc;
    char** gtk_argv = argv;
    if (!gtk_init_check(&gtk_argc, &gtk_argv)) throw Error("cannot open display");
    impl.make_web_context();
    return app;
}

// ---------------------------------------------------------------------------------------------

App::App() : impl_(std::make_unique<Impl>()) {}

App::~App() {
    impl_->destroying = true;
    std::vector<GtkWidget*> open;
    for (auto& [_, w] : impl_->windows) open.push_back(GTK_WIDGET(w->gtk_window()));
    for (auto* w : open) gtk_widget_destroy(w);
}

int App::run() {
    try {
        for (const auto& config : impl_->context.windows)
            if (config.create_at_start) create_window(config);
        if (impl_->setup) impl_->setup(*this);
    } catch (...) {
        report(std::current_exception());
        impl_->shut_down_plugins();
        return 1;
    }
    if (!impl_->quit_requested) gtk_main();
    impl_->shut_down_plugins();
    return impl_->exit_code;
}

const Identity& App::identity() const {
    return impl_->context.identity;
}
const Context& App::context() const {
    return impl_->context;
}
const std::vector<std::string>& App::args() const {
    return impl_->args;
}
bool App::automation() const {
    return impl_->automation;
}
std::string App::app_origin() const {
    return impl_->origin();
}

Window* App::window(const std::string& label) {
    auto it = impl_->windows.find(label);
    return it == impl_->windows.end() ? nullptr : it->second.get();
}

Window& App::create_window(const WindowConfig& config) {
    return impl_->create_window(config);
}

std::vector<std::string> App::window_labels() const {
    return impl_->window_order;
}

void App::emit(const std::string& event, const std::string& payload_json) {
    if (!nlohmann::json::accept(payload_json)) {
        logger()->error("event {} dropped: its payload is not JSON", event);
        return;
    }
    run_on_main([this, event, payload_json] { impl_->emit_now(nullptr, event, payload_json); });
}

void App::emit_to(const std::string& label, const std::string& event,
                  const std::string& payload_json) {
    if (!nlohmann::json::accept(payload_json)) {
        logger()->error("event {} dropped: its payload is not JSON", event);
        return;
    }
    run_on_main(
        [this, label, event, payload_json] { impl_->emit_now(&label, event, payload_json); });
}

void App::show_warning(const std::string& title, const std::string& text) {
    post([this, title, text] {
        GtkWindow* parent = nullptr;
        for (const auto& label : impl_->window_order) {
            if (auto* w = window(label)) {
                parent = GTK_WINDOW(w->gtk_window());
                break;
            }
        }
        GtkWidget* dialog =
            gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_WARNING,
                                   GTK_BUTTONS_OK, "%s", text.c_str());
        gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
        g_signal_connect(dialog, "response", G_CALLBACK(&gtk_widget_destroy), nullptr);
        gtk_widget_show(dialog);
    });
}

void App::post(std::function<void()> work) {
    post_to_main(std::move(work));
}

void App::exit(int code) {
    post([this, code] {
        impl_->exit_code = code;
        impl_->quit_requested = true;
        if (gtk_main_level() > 0) gtk_main_quit();
    });
}

void App::restart() {
    post([this] {
        impl_->shut_down_plugins();
        log::flush();
        std::vector<char*> argv;
        for (auto& a : impl_->args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (!impl_->executable.empty()) ::execv(impl_->executable.c_str(), argv.data());
        ::execv("/proc/self/exe", argv.data());
        logger()->error("restart failed: the program could not be started again");
    });
}

void App::report_failure(std::exception_ptr error) {
    report(error);
}

void post_to_main(std::function<void()> work) {
    g_idle_add_full(G_PRIORITY_DEFAULT, &run_posted, new std::function<void()>(std::move(work)),
                    &delete_posted);
}

bool on_main_thread() {
    return std::this_thread::get_id() == g_main_thread;
}

}  // namespace desktop
