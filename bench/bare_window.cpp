// oru-bare-window: the yardstick of the start-up benchmark (bench/startup.py). A plain GTK 3
// window with one WebKitGTK view that loads an empty page from a custom URI scheme, the same
// size as the application's main window. Nothing else: no data manager, plug-ins or channel, so
// the application's start-up time and memory can be read as multiples of what the toolkit and
// the web engine cost by themselves.
//
// It prints nothing and runs until its window is closed or it is signalled: the benchmark
// watches the screen for it exactly as it watches it for the application.
//
//   oru-bare-window [--no-page]
//
// --no-page: the window loads nothing, so it keeps showing what any web view shows before its
// page's first paint; the benchmark learns that picture, to never take it for a first screen.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>

namespace {

constexpr const char* kScheme = "bare";
constexpr const char* kPage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>bare</title></head>"
    "<body></body></html>";
// The application's main window: 800x600, maximized (without a window manager it keeps its
// default size).
constexpr int kWidth = 800;
constexpr int kHeight = 600;

void serve_page(WebKitURISchemeRequest* request, gpointer) {
    GInputStream* body = g_memory_input_stream_new_from_data(kPage, std::strlen(kPage), nullptr);
    webkit_uri_scheme_request_finish(request, body, static_cast<gint64>(std::strlen(kPage)),
                                     "text/html");
    g_object_unref(body);
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    const bool no_page = argc > 1 && std::strcmp(argv[1], "--no-page") == 0;

    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, kScheme, &serve_page, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "bare window");
    gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
    GtkWidget* view = webkit_web_view_new_with_context(context);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(&gtk_main_quit), nullptr);

    gtk_window_maximize(GTK_WINDOW(window));
    if (!no_page) webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://localhost/index.html");
    gtk_widget_show_all(window);
    gtk_window_present(GTK_WINDOW(window));
    gtk_main();
    return 0;
}
