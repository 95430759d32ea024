// The shared web context: its data folders, the app scheme (embedded assets), the asset
// protocol (files under the asset scope) and the WebDriver hook.
#include <cstdio>
#include <filesystem>

#include "desktop/app_impl.hpp"
#include "desktop/assets.hpp"

namespace desktop {

namespace {

using detail::report;

void finish(WebKitURISchemeRequest* request, int status, const char* reason, Bytes bytes,
            const std::string& content_type) {
    auto* heap = new Bytes(std::move(bytes));
    GBytes* gbytes = g_bytes_new_with_free_func(
        heap->data(), heap->size(), [](gpointer p) { delete static_cast<Bytes*>(p); }, heap);
    auto stream = GRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(gbytes));
    // The length is read while this function still holds its reference to the GBytes.
    auto length = static_cast<gint64>(g_bytes_get_size(gbytes));
    g_bytes_unref(gbytes);
    auto response =
        GRef<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), length));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), reason);
    // With an empty content type, as the 404 from on_app_request never has, the response's type is
    // left unset.
    if (!content_type.empty())
        webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Maps the statuses these handlers answer with to reason phrases; any other status, 500 say, gets
// "Internal Server Error".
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
    // The count sscanf returns is not checked: fields it stops before keep these zeros, so "4.x"
    // gives 4, 0, 0 and "abc" gives 0, 0, 0.
    unsigned long a = 0, b = 0, c = 0;
    std::sscanf(text.c_str(), "%lu.%lu.%lu", &a, &b, &c);
    major = a;
    minor = b;
    micro = c;
}

}  // namespace

void App::Impl::make_web_context() {
    namespace fs = std::filesystem;
    fs::path data = context.web_data_dir;
    fs::path cache = context.web_cache_dir;
    // An empty configured folder falls back to a folder per app identifier, under the user data or
    // cache folder, ending in "webview".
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

    // Both handlers get this Impl as user data with no destroy notify, so the Impl has to outlive
    // every request the context can still deliver.
    webkit_web_context_register_uri_scheme(ctx, context.app_scheme.c_str(), &on_app_request, this,
                                           nullptr);
    webkit_web_context_register_uri_scheme(ctx, context.asset_scheme.c_str(), &on_asset_request,
                                           this, nullptr);
    // The app scheme is made secure and CORS-enabled; the asset scheme is made secure only.
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(ctx);
    webkit_security_manager_register_uri_scheme_as_secure(security, context.app_scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security,
                                                                context.app_scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_secure(security, context.asset_scheme.c_str());

    // WebDriver sessions are allowed, and their start hooked, only when automation was asked for.
    if (automation) {
        webkit_web_context_set_automation_allowed(ctx, TRUE);
        g_signal_connect(ctx, "automation-started", G_CALLBACK(&on_automation_started), this);
    }
}

void App::Impl::on_app_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    // A request without a path is looked up as "/"; an empty lookup becomes a 404 with an empty
    // body.
    auto served = serve_asset(impl->context.assets, path ? path : "/");
    if (!served) {
        finish(request, 404, reason_for(404), {}, "text/plain");
        return;
    }
    finish(request, 200, reason_for(200), std::move(served->bytes), served->content_type);
}

void App::Impl::on_asset_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    // Here serve_file picks the status itself, so reason_for only names it; a missing path becomes
    // "".
    auto response = serve_file(impl->scope, path ? path : "");
    finish(request, response.status, reason_for(response.status), std::move(response.bytes),
           response.content_type);
}

void App::Impl::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                      gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, impl->context.identity.product_name.c_str());
    guint64 major = 0, minor = 0, micro = 0;
    // The identity's version text becomes three numbers, any part it lacks being 0.
    parse_version(impl->context.identity.version, major, minor, micro);
    webkit_application_info_set_version(info, major, minor, micro);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(&on_create_web_view), impl);
}

// The driver's session drives the app's own first window.
WebKitWebView* App::Impl::on_create_web_view(WebKitAutomationSession*, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    // The oldest open window wins; labels in window_order with no entry in windows are skipped.
    for (const auto& label : impl->window_order) {
        if (auto it = impl->windows.find(label); it != impl->windows.end())
            return WEBKIT_WEB_VIEW(it->second->web_view());
    }
    // With no open window the first configured one is created; no configured window, or a failed
    // creation, answers nullptr.
    if (impl->context.windows.empty()) return nullptr;
    try {
        return WEBKIT_WEB_VIEW(impl->self->create_window(impl->context.windows.front()).web_view());
    } catch (...) {
        report(std::current_exception());
        return nullptr;
    }
}

}  // namespace desktop
