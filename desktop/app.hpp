// The application: a builder that collects plug-ins, the command handler and the setup hook,
// and the running application that owns the GTK event loop, the shared web context, the
// windows by label, the app scheme and the asset protocol, and the command channel.
//
// Threads: `Builder::build` and `App::run` are called on the main thread, which then runs the
// GTK loop. The command handler, plug-in operations, the setup hook and window work run on the
// main thread. Responders, `post`, `emit`, `emit_to`, `show_warning`, `exit` and `restart` may be
// used from any thread; replies always reach the page from the main thread.
#pragma once

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "desktop/call.hpp"
#include "desktop/context.hpp"
#include "desktop/error.hpp"

struct _GtkWindow;
struct _WebKitWebView;

namespace desktop {

class App;

// A native window that shows one page of the app's origin in its own web view.
class Window {
  public:
    const std::string& label() const { return label_; }
    // Shows, un-minimizes, raises and focuses the window.
    void focus();
    // Closes the window (the page may have closed it itself through `window:close`).
    void close();
    _GtkWindow* gtk_window() const { return window_; }
    _WebKitWebView* web_view() const { return view_; }

  private:
    friend class App;
    Window(std::string label, _GtkWindow* window, _WebKitWebView* view)
        : label_(std::move(label)), window_(window), view_(view) {}
    std::string label_;
    _GtkWindow* window_;
    _WebKitWebView* view_;
};

// A plug-in operation; it must settle `call.respond` (now or later, from any thread).
using Operation = std::function<void(App&, Call)>;

// A named group of operations, called from pages as "<name>:<operation>" and granted as such.
struct Plugin {
    std::string name;
    std::map<std::string, Operation> operations;
    // Runs once while the application is built, in registration order, before the display is
    // opened and before any window exists.
    std::function<void(App&)> setup;
    // Script run in the main world of every page of the app's origin (top frame), at document
    // start, after the call function `window.__DESKTOP__` exists. Its calls are granted like
    // the page's own.
    std::string page_script;
    // Runs on the main thread when the page of a window goes: another document replaced it
    // (a reload included) or the window closed. Plug-ins free what they hold for that page.
    std::function<void(App&, const std::string& window)> page_ended;
    // Runs once on the main thread when the event loop has ended, and before a restart
    // replaces the process: plug-ins remove what they keep on disk for this run.
    std::function<void(App&)> shutdown;
};

// The framework's own version (the `app:framework_version` operation).
inline constexpr const char* kFrameworkVersion = "1.0.0";

// Takes every call whose name has no ":". Answers false for a name it does not know, without
// settling the responder: the framework then rejects the call with "Command <name> not found".
// Answering true means it took the call and will settle the responder.
using CommandHandler = std::function<bool(Call)>;

// Runs once on the main thread when the event loop starts, after the windows marked
// `create_at_start` exist; pages and calls wait until it returns. A failure that escapes it is
// handed to the failure handler and ends the process (status 1).
using SetupHook = std::function<void(App&)>;

// Receives every failure that escapes work the framework runs for the application (command
// handler, operations, posted work, the setup hook). By default one error record is logged.
using FailureHandler = std::function<void(std::exception_ptr)>;

class Builder {
  public:
    Builder& plugin(Plugin plugin);
    Builder& invoke_handler(CommandHandler handler);
    Builder& setup(SetupHook hook);
    Builder& on_failure(FailureHandler handler);

    // Runs the plug-ins' setups in order, opens the display and makes the web context.
    // `argv` is kept for `restart`; "--automation" turns on the WebDriver hook. Throws
    // desktop::Error when the application cannot be built (for example: no display, a plug-in
    // name used twice).
    std::unique_ptr<App> build(Context context, int argc, char** argv);

  private:
    std::vector<Plugin> plugins_;
    CommandHandler handler_;
    SetupHook setup_;
    FailureHandler on_failure_;
};

class App {
  public:
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Makes the start windows, runs the setup hook and then the GTK loop until `exit` or until
    // the last window has closed. Answers the exit code.
    int run();

    const Identity& identity() const;
    const Context& context() const;
    const std::vector<std::string>& args() const;  // the process's arguments, program first
    bool automation() const;                       // started with "--automation"
    std::string app_origin() const;                // "<app_scheme>://localhost"

    // Windows by label (main thread only). `create_window` throws desktop::Error when the label
    // is in use.
    Window* window(const std::string& label);
    Window& create_window(const WindowConfig& config);
    std::vector<std::string> window_labels() const;

    // Events to the pages' listeners; `payload_json` must be a JSON text (else the event is
    // dropped with an error record). Any thread.
    void emit(const std::string& event, const std::string& payload_json);
    void emit_to(const std::string& label, const std::string& event,
                 const std::string& payload_json);

    // A warning message box with one OK button; returns at once (any thread).
    void show_warning(const std::string& title, const std::string& text);

    // Runs `work` on the main thread, later (any thread).
    void post(std::function<void()> work);

    // Ends the event loop; `run` answers `code` (any thread).
    void exit(int code);
    // Replaces the process with a new start of the same program and arguments (any thread).
    void restart();

    // Hands a failure to the failure handler.
    void report_failure(std::exception_ptr error);

    struct Impl;
    // The running application's inside, for the framework's own files and its tests.
    Impl& impl() { return *impl_; }

  private:
    friend class Builder;
    App();
    std::unique_ptr<Impl> impl_;
};

// Runs `work` on the main thread later, from any thread. A failure that escapes it goes to the
// failure handler of the application (logged when there is none yet).
void post_to_main(std::function<void()> work);

// Whether the caller runs on the main thread (the one that built the application).
bool on_main_thread();

}  // namespace desktop
