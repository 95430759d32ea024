// Inside the running application: the state `App` keeps and the work its files share. Only the
// application's own files include this header (app.cpp, web_context.cpp, windows.cpp,
// navigation_policy.cpp, channel_receive.cpp, core_operations.cpp); plug-ins use `App`.
#pragma once

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <spdlog/spdlog.h>
#include <webkit2/webkit2.h>

#include "desktop/app.hpp"
#include "desktop/asset_protocol.hpp"
#include "desktop/glib_ptr.hpp"

namespace desktop {

namespace detail {

// The framework's own log ("desktop").
std::shared_ptr<spdlog::logger> logger();

// Hands a failure to the application's failure handler (logged when there is none).
void report(std::exception_ptr error);

// Now when already on the main thread, else posted there.
void run_on_main(std::function<void()> work);

// The framework's own operations: "app:*", "window:*", "webview:*".
std::vector<Plugin> core_plugins();

}  // namespace detail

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

    // --- web context (web_context.cpp) --------------------------------------------------------
    void make_web_context();
    static void on_app_request(WebKitURISchemeRequest* request, gpointer data);
    static void on_asset_request(WebKitURISchemeRequest* request, gpointer data);
    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                      gpointer data);
    static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data);

    // --- windows (windows.cpp) ----------------------------------------------------------------
    // An absolute URL of the app's origin for a window's `url` (a path is taken below it).
    std::string page_url(const std::string& url) const;
    Window& create_window(const WindowConfig& config);
    void set_icon(GtkWindow* win);
    // Tells the plug-ins that the page of `label` has gone.
    void end_page(const std::string& label);
    // Once: the plug-ins drop what they keep for this run.
    void shut_down_plugins();
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data);
    static void on_window_destroyed(GtkWidget*, gpointer data);
    // Delivers an event to the pages of the app's origin: in every window, or in the one
    // labelled `*label`.
    void emit_now(const std::string* label, const std::string& event, const std::string& payload);

    // --- navigation policy (navigation_policy.cpp) --------------------------------------------
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer data);
    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*,
                                   gpointer data);
    static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer);

    // --- the channel: receive and dispatch (channel_receive.cpp) ------------------------------
    static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                                      WebKitScriptMessageReply* reply, gpointer data);
    void receive(const ViewLink& link, JSCValue* value, WebKitScriptMessageReply* reply);
    // One page message as the bridge reports it; `origin` and `top` are the page's word, which
    // the host checks against the web view that delivered it.
    struct Message {
        std::string name;
        std::string origin;
        bool top = false;
        std::optional<std::string> bytes_base64;
        std::string json = "{}";
    };
    // The checks of a message delivered by `view` of the window `label`: its sender (the app's
    // origin, the top frame, the window's own view), then its arguments and the window's grant.
    void receive_message(const std::string& label, WebKitWebView* view, Message message,
                         Responder responder);
    void dispatch(Call call);
};

}  // namespace desktop
