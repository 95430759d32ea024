/*
 * Provides the dialog plug-in: native file choosers for open and save, message boxes for message,
 * ask and confirm, and a page script that turns alert and confirm into those boxes. Each operation
 * parses its arguments first, and a malformed one is rejected before any dialog appears. The shown
 * dialog then owns a heap state (Chooser or MessageBox) attached to its "response" signal; the
 * handler answers from the user's choice, and the closure's destroy notifier frees the state and
 * answers with the dismissed value. Paths from an open chooser pass through the shared
 * PickedPaths, which the fs operations use to limit themselves to picked files.
 */
#include "desktop/dialogs.hpp"

#include <memory>
#include <optional>
#include <stdexcept>

#include <gtk/gtk.h>

#include "desktop/file_access.hpp"

namespace desktop {

// Null means no filters; each filter needs a list of extensions, its name is optional, and any bad
// value throws std::invalid_argument, which callers turn into a rejection.
std::vector<FileFilter> parse_filters(const nlohmann::json& filters) {
    std::vector<FileFilter> out;
    if (filters.is_null()) return out;
    if (!filters.is_array()) throw std::invalid_argument("`filters` is not a list");
    for (const auto& f : filters) {
        if (!f.is_object() || !f.contains("extensions") || !f.at("extensions").is_array())
            throw std::invalid_argument("a filter is not {name, extensions}");
        FileFilter filter;
        if (auto name = f.find("name"); name != f.end() && !name->is_null()) {
            if (!name->is_string()) throw std::invalid_argument("a filter's name is not a text");
            filter.name = name->get<std::string>();
        }
        for (const auto& e : f.at("extensions")) {
            if (!e.is_string()) throw std::invalid_argument("an extension is not a text");
            std::string ext = e.get<std::string>();
            // A leading dot is dropped, so ".TXT" and "TXT" are the same; "." alone becomes empty
            // and is rejected below.
            if (ext.starts_with(".")) ext.erase(0, 1);
            // "*" alone is allowed as match-anything; wildcards, brackets and slashes inside an
            // extension, as in "t*t", are refused since the extension goes into a glob.
            if (ext.empty() || (ext != "*" && ext.find_first_of("*?[]\\/") != std::string::npos) ||
                ext.find('\0') != std::string::npos)
                throw std::invalid_argument("an extension is not valid");
            filter.extensions.push_back(std::move(ext));
        }
        out.push_back(std::move(filter));
    }
    return out;
}

bool filters_match(const std::vector<FileFilter>& filters, const std::filesystem::path& path) {
    // No filters means every name passes.
    if (filters.empty()) return true;
    std::string name = path.filename().string();
    for (auto& c : name) c = static_cast<char>(g_ascii_tolower(c));
    for (const auto& filter : filters) {
        for (const auto& ext : filter.extensions) {
            if (ext == "*") return true;
            std::string suffix = "." + ext;
            for (auto& c : suffix) c = static_cast<char>(g_ascii_tolower(c));
            // Matching ignores ASCII case and needs some name before the suffix: "Notes.TXT"
            // matches "txt", but a file named just ".txt" does not.
            if (name.size() > suffix.size() && name.ends_with(suffix)) return true;
        }
    }
    return false;
}

// Builds a case-insensitive glob so the chooser's pattern agrees with filters_match: "Md" gives
// "*.[mM][dD]", "mp3" gives "*.[mM][pP]3", and "*" stays "*".
std::string extension_glob(std::string_view extension) {
    if (extension == "*") return "*";
    std::string glob = "*.";
    for (char c : extension) {
        if (g_ascii_isalpha(c)) {
            glob += '[';
            glob += g_ascii_tolower(c);
            glob += g_ascii_toupper(c);
            glob += ']';
        } else {
            glob += c;
        }
    }
    return glob;
}

namespace {

GtkWindow* parent_of(App& app, const std::string& label) {
    Window* w = app.window(label);
    // An unknown window label gives null, and the dialog then has no parent window.
    return w ? w->gtk_window() : nullptr;
}

std::optional<std::string> text_member(const nlohmann::json& j, const char* name) {
    auto it = j.find(name);
    // Absent or null gives nothing; any other non-string value throws.
    if (it == j.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw std::invalid_argument(std::string("`") + name + "` is not a text");
    return it->get<std::string>();
}

bool flag_member(const nlohmann::json& j, const char* name) {
    auto it = j.find(name);
    // Absent or null counts as false; a value that is not a boolean throws.
    if (it == j.end() || it->is_null()) return false;
    if (!it->is_boolean())
        throw std::invalid_argument(std::string("`") + name + "` is not true or false");
    return it->get<bool>();
}

const nlohmann::json& object_arguments(const Call& call) {
    // A call with null arguments reads as an empty object, so every member takes its default; the
    // static lives for the whole program, which makes returning it by reference valid.
    static const nlohmann::json kEmpty = nlohmann::json::object();
    const auto& j = call.json();
    if (j.is_null()) return kEmpty;
    if (!j.is_object()) throw std::invalid_argument("an object is expected");
    return j;
}

// --- file choosers ----------------------------------------------------------------------------

struct Chooser {
    // From show_chooser on, the response signal's closure owns this state and its destroy notifier
    // deletes it.
    Responder respond;
    std::shared_ptr<PickedPaths> picked;  // null for a save dialog
    std::vector<FileFilter> filters;
    bool multiple = false;
    bool directory = false;
};

void answer_chooser(GtkNativeDialog* dialog, gint response, Chooser& c) {
    // Cancel, closing the dialog or any other non-accept response answers null.
    if (response != GTK_RESPONSE_ACCEPT) {
        c.respond.resolve_json("null");
        return;
    }
    // The list and its strings are newly allocated and are freed after the loop.
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    std::vector<std::string> paths;
    for (GSList* f = files; f; f = f->next) {
        std::string path = static_cast<char*>(f->data);
        // A save dialog has no PickedPaths, and its chosen path is returned as it is.
        if (!c.picked) {
            paths.push_back(path);
            continue;
        }
        // Typed names can escape the filters; such a file was not offered.
        if (!c.directory && !filters_match(c.filters, path)) continue;
        // Paths that PickedPaths does not accept are dropped; accepted ones come back in canonical
        // form.
        if (auto canonical = c.picked->add(path)) paths.push_back(canonical->string());
    }
    g_slist_free_full(files, g_free);
    // When every path was dropped, the answer is null as for a cancel; otherwise an array for
    // multiple selection, else the first path as a string.
    if (paths.empty()) {
        c.respond.resolve_json("null");
    } else if (c.multiple) {
        c.respond.resolve_value(paths);
    } else {
        c.respond.resolve_value(paths.front());
    }
}

void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    answer_chooser(dialog, response, *static_cast<Chooser*>(data));
    g_object_unref(dialog);  // the reference taken when it was made; the signal holds its own
}

void show_chooser(App& app, const std::string& window, GtkFileChooserAction action,
                  std::unique_ptr<Chooser> c, const std::string& title) {
    const char* accept = action == GTK_FILE_CHOOSER_ACTION_SAVE ? "_Save" : "_Open";
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        title.c_str(), parent_of(app, window), action, accept, "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    // Local-only keeps results to real filesystem paths, which filters_match and PickedPaths work
    // on.
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_file_chooser_set_select_multiple(chooser, c->multiple ? TRUE : FALSE);
    if (action == GTK_FILE_CHOOSER_ACTION_SAVE)
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    // A folder chooser takes no filters, since they match file names.
    if (action != GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER) {
        for (const auto& f : c->filters) {
            GtkFileFilter* filter = gtk_file_filter_new();
            gtk_file_filter_set_name(filter, f.name.c_str());
            for (const auto& ext : f.extensions)
                gtk_file_filter_add_pattern(filter, extension_glob(ext).c_str());
            gtk_file_chooser_add_filter(chooser, filter);
        }
    }
    // Whatever way the dialog goes, the call is answered (null when it was never answered).
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(&on_chooser_response), c.release(),
        [](gpointer data, GClosure*) {
            std::unique_ptr<Chooser> c(static_cast<Chooser*>(data));
            c->respond.resolve_json("null");
        },
        GConnectFlags(0));
    // Showing does not block; the answer arrives later in on_chooser_response.
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// --- message boxes ----------------------------------------------------------------------------

enum class Box { Message, Ask, Confirm };

struct MessageBox {
    // Owned by the closure of the dialog's response signal; its destroy notifier deletes it.
    Responder respond;
    Box box;
    // The answer when the box goes without a button (closed, or its window closed).
    const char* dismissed() const { return box == Box::Message ? "null" : "false"; }
};

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
    auto* m = static_cast<MessageBox*>(data);
    // Ask is true only for Yes and Confirm only for OK, so any other response, a closed box
    // included, gives false.
    switch (m->box) {
        case Box::Message:
            m->respond.resolve_json("null");
            break;
        case Box::Ask:
            m->respond.resolve_value(response == GTK_RESPONSE_YES);
            break;
        case Box::Confirm:
            m->respond.resolve_value(response == GTK_RESPONSE_OK);
            break;
    }
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

Operation message_operation(Box box) {
    // The three box operations differ only in their buttons, the default message type and the
    // value for a dismissed box.
    return [box](App& app, Call call) {
        std::string message, title;
        // Message defaults to an info icon, Ask and Confirm to a question; a valid "kind"
        // overrides either.
        GtkMessageType type = box == Box::Message ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION;
        try {
            const auto& j = object_arguments(call);
            auto text = text_member(j, "message");
            if (!text) throw std::invalid_argument("`message` is missing");
            message = *text;
            // Without a title the box is titled with the product name.
            title = text_member(j, "title").value_or(app.identity().product_name);
            if (auto kind = text_member(j, "kind")) {
                if (*kind == "info")
                    type = GTK_MESSAGE_INFO;
                else if (*kind == "warning")
                    type = GTK_MESSAGE_WARNING;
                else if (*kind == "error")
                    type = GTK_MESSAGE_ERROR;
                else
                    throw std::invalid_argument("`kind` is not \"info\", \"warning\" or \"error\"");
            }
        } catch (const std::exception& e) {
            // The rejection carries the call's name, so one text serves all three operations.
            call.respond.reject("invalid arguments of " + call.name + ": " + e.what());
            return;
        }
        GtkButtonsType buttons = box == Box::Message ? GTK_BUTTONS_OK
                                 : box == Box::Ask   ? GTK_BUTTONS_YES_NO
                                                     : GTK_BUTTONS_OK_CANCEL;
        // The message goes in as a "%s" argument so any percent signs in it are shown, not read as
        // a format.
        GtkWidget* dialog = gtk_message_dialog_new(
            parent_of(app, call.window),
            GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type, buttons, "%s",
            message.c_str());
        gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
        // The box keeps its own copy of the responder to answer after this operation returns.
        auto* state = new MessageBox{call.respond, box};
        g_signal_connect_data(
            dialog, "response", G_CALLBACK(&on_message_response), state,
            [](gpointer data, GClosure*) {
                std::unique_ptr<MessageBox> m(static_cast<MessageBox*>(data));
                m->respond.resolve_json(m->dismissed());
            },
            GConnectFlags(0));
        // Showing does not block; on_message_response answers when a button is pressed.
        gtk_widget_show_all(dialog);
    };
}

// The page's own boxes become the native ones. `confirm` cannot wait for the native box
// without stopping the page, so it answers a promise of the user's choice.
constexpr const char* kPageScript = R"JS((() => {
  const desktop = window.__DESKTOP__;
  if (!desktop) return;
  const text = (message) => (message === undefined ? '' : String(message));
  window.alert = function alert(message) {
    desktop.invoke('dialog:message', { message: text(message) }).catch((err) => console.error(err));
  };
  window.confirm = function confirm(message) {
    return desktop.invoke('dialog:confirm', { message: text(message) });
  };
})();
)JS";

}  // namespace

namespace plugins {

Plugin dialog(std::shared_ptr<PickedPaths> picked) {
    Plugin p;
    p.name = "dialog";
    p.page_script = kPageScript;
    // Open choosers share the plug-in's PickedPaths, so their paths become readable through the fs
    // operations.
    p.operations["open"] = [picked](App& app, Call call) {
        auto c = std::make_unique<Chooser>();
        std::vector<FileFilter> filters;
        std::string title;
        try {
            const auto& j = object_arguments(call);
            c->multiple = flag_member(j, "multiple");
            c->directory = flag_member(j, "directory");
            // Absent filters are passed on as null, which parses to none.
            filters = parse_filters(j.contains("filters") ? j.at("filters") : nlohmann::json());
            title = text_member(j, "title").value_or(c->directory ? "Open Folder" : "Open File");
        } catch (const std::exception& e) {
            call.respond.reject(std::string("invalid arguments of dialog:open: ") + e.what());
            return;
        }
        // The state is filled only after every argument has parsed, so a rejected call never shows
        // a dialog.
        c->filters = filters;
        c->picked = picked;
        c->respond = call.respond;
        auto action =
            c->directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
        show_chooser(app, call.window, action, std::move(c), title);
    };
    // Save does not capture PickedPaths, so its chosen path is returned without being recorded.
    p.operations["save"] = [](App& app, Call call) {
        auto c = std::make_unique<Chooser>();
        std::vector<FileFilter> filters;
        std::string title;
        try {
            const auto& j = object_arguments(call);
            filters = parse_filters(j.contains("filters") ? j.at("filters") : nlohmann::json());
            title = text_member(j, "title").value_or("Save File");
        } catch (const std::exception& e) {
            call.respond.reject(std::string("invalid arguments of dialog:save: ") + e.what());
            return;
        }
        c->respond = call.respond;
        c->filters = filters;
        show_chooser(app, call.window, GTK_FILE_CHOOSER_ACTION_SAVE, std::move(c), title);
    };
    // Each box operation is built by message_operation and differs only in its Box.
    p.operations["message"] = message_operation(Box::Message);
    p.operations["ask"] = message_operation(Box::Ask);
    p.operations["confirm"] = message_operation(Box::Confirm);
    return p;
}

}  // namespace plugins

}  // namespace desktop
