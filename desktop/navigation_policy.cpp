// Where a window's page may go: the top frame stays on the app's origin, new windows go to
// the system's handler (navigation.hpp says which URLs), failed loads elsewhere keep the page.
#include "desktop/app_impl.hpp"
#include "desktop/navigation.hpp"

namespace desktop {

using detail::logger;

namespace {

// A page asked for a new window showing `url`: it goes to the system's handler or nowhere.
void route_new_window(const std::string& url) {
    if (classify_new_window(url) == NewWindowAction::OpenExternally) {
        shell_open(url);
    } else {
        logger()->warn("refused a new window that is not an http, https, mailto or tel URL");
    }
}

}  // namespace

gboolean App::Impl::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(
                    WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const char* uri =
                webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            route_new_window(uri ? uri : "");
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
            const char* uri =
                webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
            if (uri && is_app_origin(uri, impl->context.app_scheme)) return FALSE;
            logger()->warn("refused a top-level navigation away from the app's origin");
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        default:
            return FALSE;
    }
}

// `window.open` asks the view for a new one through "create" without a new-window policy
// decision: its URL takes the same way as a link's, and no handler connected after this one
// (nor WebKit's own) is asked to show it in a view. The app's own windows (the print window
// among them) are made by `create_window`, never through this signal.
GtkWidget* App::Impl::on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer) {
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    route_new_window(uri ? uri : "");
    g_signal_stop_emission_by_name(view, "create");
    return nullptr;
}

// A failed top-level load elsewhere than the app's origin (a refused navigation, a scheme
// nothing handles) keeps the app's page instead of showing an error page.
gboolean App::Impl::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*,
                                   gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    return uri && !is_app_origin(uri, impl->context.app_scheme) ? TRUE : FALSE;
}

}  // namespace desktop
