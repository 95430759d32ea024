#include "desktop/print.hpp"

#include <memory>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "desktop/glib_ptr.hpp"
#include "desktop/print_to_file.hpp"

namespace desktop {

namespace {

struct Printing {
    Responder respond;
    bool failed = false;
};

void on_failed(WebKitPrintOperation*, GError*, gpointer data) {
    // WebKit's message may name the printer or the file; the page learns only that it failed.
    static_cast<Printing*>(data)->failed = true;
}

void on_finished(WebKitPrintOperation* operation, gpointer data) {
    auto* p = static_cast<Printing*>(data);
    if (p->failed)
        p->respond.reject("window:print failed");
    else
        p->respond.resolve_value(true);
    g_object_unref(operation);  // the reference kept while the job ran
}

}  // namespace

void print_window(App& app, Call call) {
    // The dialog runs its own loop: started from the main loop, not from inside the call's
    // message handler.
    app.post([&app, label = call.window, respond = call.respond]() mutable {
        Window* window = app.window(label);
        if (!window) {
            respond.reject("window:print failed: the window has gone");
            return;
        }
        WebKitPrintOperation* operation = webkit_print_operation_new(window->web_view());
        auto* printing = new Printing{respond};
        g_signal_connect(operation, "failed", G_CALLBACK(&on_failed), printing);
        g_signal_connect_data(
            operation, "finished", G_CALLBACK(&on_finished), printing,
            [](gpointer data, GClosure*) {
                std::unique_ptr<Printing> p(static_cast<Printing*>(data));
                p->respond.reject("window:print failed");
            },
            GConnectFlags(0));
        if (print_to_file_requested()) {
            print_to_file(operation);
            return;
        }
        auto response = webkit_print_operation_run_dialog(operation, window->gtk_window());
        if (response == WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL) {
            respond.resolve_value(false);
            g_object_unref(operation);
        }
    });
}

}  // namespace desktop
