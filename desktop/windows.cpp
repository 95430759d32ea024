// Windows: each a GTK window holding one web view with the channel's scripts and the plug-ins'
// page scripts; the end of a page and of a window; events to the pages.
#include <algorithm>

#include "desktop/app_impl.hpp"
#include "desktop/channel.hpp"
#include "desktop/log.hpp"
#include "desktop/navigation.hpp"

namespace desktop {

using detail::logger;
using detail::report;

std::string App::Impl::page_url(const std::string& url) const {
    if (is_app_origin(url, context.app_scheme)) return url;
    auto colon = url.find(':');
    auto slash = url.find('/');
    if (colon != std::string::npos && (slash == std::string::npos || colon < slash))
        throw Error("a window shows only pages of the app's origin");
    return url.starts_with("/") ? origin() + url : origin() + "/" + url;
}

Window& App::Impl::create_window(const WindowConfig& config) {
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
        WebKitUserScript* script =
            webkit_user_script_new(plugin.page_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
        webkit_user_content_manager_add_script(ucm, script);
        webkit_user_script_unref(script);
    }

    auto* view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context.get(), "user-content-manager",
                     ucm, "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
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
        ucm, signal.c_str(), G_CALLBACK(&on_script_message), new ViewLink{this, config.label, view},
        [](gpointer p, GClosure*) { delete static_cast<ViewLink*>(p); }, GConnectFlags(0));
    g_signal_connect(view, "decide-policy", G_CALLBACK(&on_decide_policy), this);
    g_signal_connect(view, "load-failed", G_CALLBACK(&on_load_failed), this);
    g_signal_connect(view, "create", G_CALLBACK(&on_create), nullptr);
    g_signal_connect_data(
        view, "load-changed", G_CALLBACK(&on_load_changed), new ViewLink{this, config.label, view},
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
        gwin, "destroy", G_CALLBACK(&on_window_destroyed), new ViewLink{this, config.label, view},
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

void App::Impl::set_icon(GtkWindow* win) {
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
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                                  icon.height, icon.width * 4);
    g_bytes_unref(bytes);
    gtk_window_set_icon(win, pixbuf);
    g_object_unref(pixbuf);
}

// Tells the plug-ins that the page of `label` has gone.
void App::Impl::end_page(const std::string& label) {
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
void App::Impl::shut_down_plugins() {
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
void App::Impl::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    auto* link = static_cast<ViewLink*>(data);
    link->impl->end_page(link->label);
}

void App::Impl::on_window_destroyed(GtkWidget*, gpointer data) {
    auto* link = static_cast<ViewLink*>(data);
    Impl* impl = link->impl;
    impl->windows.erase(link->label);
    std::erase(impl->window_order, link->label);
    impl->end_page(link->label);
    if (impl->windows.empty() && !impl->destroying && gtk_main_level() > 0) gtk_main_quit();
}

void App::Impl::emit_now(const std::string* label, const std::string& event,
                         const std::string& payload) {
    std::string script = channel::emit_script(event, payload);
    for (auto& [l, window] : windows) {
        if (label && l != *label) continue;
        auto* view = WEBKIT_WEB_VIEW(window->web_view());
        const char* uri = webkit_web_view_get_uri(view);
        if (!uri || !is_app_origin(uri, context.app_scheme)) continue;
        webkit_web_view_evaluate_javascript(view, script.c_str(), -1, channel::kWorldName, nullptr,
                                            nullptr, nullptr, nullptr);
    }
}

}  // namespace desktop
