/*
 * Runs the desktop application. Builder checks its configuration and moves it into App::Impl, and
 * App::run drives the GTK loop. Work from other threads reaches the main thread through
 * post_to_main, which queues a heap-held function as a GLib idle source. Failures from posted work
 * or start-up go through report to the single failure handler, which build stores under a mutex.
 * The main thread's id is recorded by build, and on_main_thread and run_on_main compare against
 * it.
 */
#include "desktop/app.hpp"

#include <mutex>
#include <set>
#include <thread>

#include <unistd.h>

#include "desktop/app_impl.hpp"
#include "desktop/log.hpp"

namespace desktop {

using detail::logger;
using detail::report;
using detail::run_on_main;

namespace {

// Set at static initialisation; build sets it again to the thread that builds the application.
std::thread::id g_main_thread = std::this_thread::get_id();
std::mutex g_failure_mutex;
FailureHandler g_failure_handler;

// The failure is rethrown only to reach its message. A failure that is not a std::exception is
// logged without one.
void log_failure(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        logger()->error("unhandled failure: {}", log::escaped(e.what()));
    } catch (...) {
        logger()->error("unhandled failure of an unknown kind");
    }
}

// This is the GLib callback, so every failure is caught and reported instead of unwinding through
// C code. G_SOURCE_REMOVE runs the work once.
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

// These names cannot be taken by plug-ins.
const std::set<std::string> kReservedPlugins{"app", "window", "webview", "command"};

}  // namespace

namespace detail {

std::shared_ptr<spdlog::logger> logger() {
    return log::logger("desktop");
}

void report(std::exception_ptr error) {
    // The handler is copied under the lock and called outside it, so a handler that itself calls
    // report does not deadlock. A failure thrown by the handler is only logged.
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

void run_on_main(std::function<void()> work) {
    // On the main thread the work finishes before this returns; elsewhere it only runs later.
    if (on_main_thread()) {
        work();
    } else {
        post_to_main(std::move(work));
    }
}

}  // namespace detail

// ---------------------------------------------------------------------------------------------

void Window::focus() {
    // Un-minimizes first, then raises and focuses.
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
    // The handler is stored before the checks and plug-in setups below, so their failures can
    // already reach it.
    g_main_thread = std::this_thread::get_id();
    {
        std::lock_guard lock(g_failure_mutex);
        g_failure_handler = on_failure_;
    }

    if (context.identity.identifier.empty()) throw Error("the application has no identifier");
    std::set<std::string> labels;
    for (const auto& w : context.windows) {
        // For example, two windows labelled "main", or one with an empty label, throw.
        if (w.label.empty() || !labels.insert(w.label).second)
            throw Error("window labels must be unique and not empty");
    }
    std::set<std::string> names;
    for (const auto& p : plugins_) {
        // A ':' would break the "<name>:<operation>" split.
        if (p.name.empty() || p.name.find(':') != std::string::npos ||
            kReservedPlugins.count(p.name) || !names.insert(p.name).second)
            throw Error("plug-in name \"" + p.name + "\" is reserved, invalid or used twice");
    }

    // Built with new because App's constructor is private to Builder's friend access.
    std::unique_ptr<App> app(new App());
    App::Impl& impl = *app->impl_;
    impl.self = app.get();
    impl.context = std::move(context);
    for (int i = 0; i < argc; ++i) impl.args.emplace_back(argv[i]);
    {
        std::error_code ec;
        // If the link cannot be read, executable stays empty and restart uses "/proc/self/exe".
        auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (!ec) impl.executable = exe.string();
    }
    for (const auto& a : impl.args)
        if (a == "--automation") impl.automation = true;
    // The core plug-ins come first, then the builder's in the order they were added.
    impl.plugins = detail::core_plugins();
    for (auto& p : plugins_) impl.plugins.push_back(std::move(p));
    plugins_.clear();
    impl.handler = std::move(handler_);
    impl.setup = std::move(setup_);
    impl.scope = AssetScope(impl.context.asset_scope);

    for (auto& p : impl.plugins)
        if (p.setup) p.setup(*app);

    // gtk_init_check may remove its own options from these copies; impl.args already holds the
    // full list.
    int gtk_argc = argc;
    char** gtk_argv = argv;
    if (!gtk_init_check(&gtk_argc, &gtk_argv)) throw Error("cannot open display");
    impl.make_web_context();
    return app;
}

// ---------------------------------------------------------------------------------------------

App::App() : impl_(std::make_unique<Impl>()) {}

// The widgets are collected before any is destroyed, so walking the map does not depend on what
// the destroy handlers do to it.
App::~App() {
    impl_->destroying = true;
    std::vector<GtkWidget*> open;
    for (auto& [_, w] : impl_->windows) open.push_back(GTK_WIDGET(w->gtk_window()));
    for (auto* w : open) gtk_widget_destroy(w);
}

int App::run() {
    // Failures in start windows or setup are reported, the plug-ins are shut down and run returns
    // 1 without entering the loop.
    try {
        for (const auto& config : impl_->context.windows)
            if (config.create_at_start) create_window(config);
        if (impl_->setup) impl_->setup(*this);
    } catch (...) {
        report(std::current_exception());
        impl_->shut_down_plugins();
        return 1;
    }
    // A quit already requested skips the loop; shut_down_plugins runs on both paths.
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
    // Returns null for an unknown label.
    return it == impl_->windows.end() ? nullptr : it->second.get();
}

Window& App::create_window(const WindowConfig& config) {
    return impl_->create_window(config);
}

std::vector<std::string> App::window_labels() const {
    return impl_->window_order;
}

void App::emit(const std::string& event, const std::string& payload_json) {
    // The payload is checked on the calling thread, so a bad one is never queued. The lambda
    // captures copies because it may run later.
    if (!nlohmann::json::accept(payload_json)) {
        logger()->error("event {} dropped: its payload is not JSON", log::escaped(event));
        return;
    }
    run_on_main([this, event, payload_json] { impl_->emit_now(nullptr, event, payload_json); });
}

void App::emit_to(const std::string& label, const std::string& event,
                  const std::string& payload_json) {
    if (!nlohmann::json::accept(payload_json)) {
        logger()->error("event {} dropped: its payload is not JSON", log::escaped(event));
        return;
    }
    run_on_main(
        [this, label, event, payload_json] { impl_->emit_now(&label, event, payload_json); });
}

void App::show_warning(const std::string& title, const std::string& text) {
    // Always posted, even from the main thread. The parent is the first existing window in
    // creation order, or none at all.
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
        // Any answer destroys the dialog.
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
        // gtk_main_quit is called only while a loop is running.
        if (gtk_main_level() > 0) gtk_main_quit();
    });
}

void App::restart() {
    post([this] {
        // exec replaces the process without running destructors, so the plug-ins are shut down and
        // the log is flushed first.
        impl_->shut_down_plugins();
        log::flush();
        std::vector<char*> argv;
        for (auto& a : impl_->args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // execv returns only on failure. The path recorded at start is tried first, then
        // "/proc/self/exe"; if both fail, the process keeps running.
        if (!impl_->executable.empty()) ::execv(impl_->executable.c_str(), argv.data());
        ::execv("/proc/self/exe", argv.data());
        logger()->error("restart failed: the program could not be started again");
    });
}

void App::report_failure(std::exception_ptr error) {
    report(error);
}

void post_to_main(std::function<void()> work) {
    // delete_posted is the destroy notify: it frees the function once the source is removed,
    // whether or not the work ran.
    g_idle_add_full(G_PRIORITY_DEFAULT, &run_posted, new std::function<void()>(std::move(work)),
                    &delete_posted);
}

bool on_main_thread() {
    return std::this_thread::get_id() == g_main_thread;
}

}  // namespace desktop
