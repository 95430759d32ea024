/*
 * Sends a WebKit print operation straight to a PDF file instead of the dialog: folder() reads
 * DESKTOP_PRINT_TO_PDF, next_file() picks an unused numbered name there, and print_to_file()
 * applies A4, margin-free PDF settings for that file and starts printing.
 */
#include "desktop/print_to_file.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtk/gtk.h>

namespace desktop {

namespace {

const char* folder() {
    const char* dir = std::getenv("DESKTOP_PRINT_TO_PDF");
    // A variable that is set but empty counts as unset, so printing falls back to the dialog.
    return dir != nullptr && dir[0] != '\0' ? dir : nullptr;
}

std::filesystem::path next_file(const std::filesystem::path& dir) {
    // Takes the lowest free number: with print-1.pdf and print-2.pdf present, the result is
    // print-3.pdf.
    for (int n = 1;; ++n) {
        auto path = dir / ("print-" + std::to_string(n) + ".pdf");
        if (!std::filesystem::exists(path)) return path;
    }
}

}  // namespace

bool print_to_file_requested() {
    return folder() != nullptr;
}

void print_to_file(WebKitPrintOperation* operation) {
    auto path = std::filesystem::absolute(next_file(folder()));
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
    // When the path cannot become a file URI, `uri` stays null and no output URI is set below.
    if (error != nullptr) g_error_free(error);

    GtkPrintSettings* settings = gtk_print_settings_new();
    gtk_print_settings_set_printer(settings, "Print to File");
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    if (uri != nullptr) gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
    g_free(uri);

    GtkPageSetup* page = gtk_page_setup_new();
    GtkPaperSize* a4 = gtk_paper_size_new(GTK_PAPER_NAME_A4);
    gtk_page_setup_set_paper_size(page, a4);
    gtk_paper_size_free(a4);
    // Sets all four margins to zero millimetres.
    for (auto set : {&gtk_page_setup_set_top_margin, &gtk_page_setup_set_bottom_margin,
                     &gtk_page_setup_set_left_margin, &gtk_page_setup_set_right_margin})
        set(page, 0, GTK_UNIT_MM);

    webkit_print_operation_set_print_settings(operation, settings);
    webkit_print_operation_set_page_setup(operation, page);
    g_object_unref(settings);
    g_object_unref(page);
    webkit_print_operation_print(operation);
}

}  // namespace desktop
