// The framework with a real window and web view. These tests need an X display: with DISPLAY
// unset they start their own Xvfb (and are skipped when Xvfb is not installed). Each test runs
// a whole application and ends it; ctest runs each in its own process.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gio/gio.h>
#include <glib.h>
#include <gtk/gtk.h>

#include "desktop/app.hpp"
#include "desktop/app_impl.hpp"
#include "desktop/operations.hpp"
#include "desktop/plugins.hpp"
#include "http_server.hpp"
#include "log_capture.hpp"

desktop::AssetTable test_assets();

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// An X display and a session bus for the tests. With DISPLAY unset the tests start their own
// Xvfb; with no session bus they start a private one without service activation (GTK's file
// chooser would otherwise have D-Bus autolaunch a bus that lives on after the tests).
class Display {
  public:
    // Makes sure DISPLAY names a server; false when none can be had.
    static bool ensure() {
        static Display display;
        return display.ok_;
    }
    ~Display() {
        // The shared session connection raises SIGTERM when its bus goes away.
        if (bus_ > 0) {
            if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
                g_dbus_connection_set_exit_on_close(bus, FALSE);
                g_object_unref(bus);
            }
        }
        for (pid_t pid : {xvfb_, bus_}) {
            if (pid > 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }
        if (!bus_config_.empty()) unlink(bus_config_.c_str());
    }

  private:
    Display() {
        start_bus();
        const char* d = std::getenv("DISPLAY");
        if (d && *d) {
            ok_ = true;
            return;
        }
        std::string number = start_and_read_line(
            {"Xvfb", "-displayfd", "{fd}", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
            xvfb_);
        if (number.empty()) return;
        setenv("DISPLAY", (":" + number).c_str(), 1);
        ok_ = true;
    }

    void start_bus() {
        if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"); a && *a) return;
        char tmpl[] = "/tmp/desktop-test-bus-XXXXXX";
        int fd = mkstemp(tmpl);
        if (fd >= 0) {
            bus_config_ = tmpl;
            const std::string config =
                "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
                "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                "</busconfig>\n";
            bool written =
                write(fd, config.data(), config.size()) == static_cast<ssize_t>(config.size());
            close(fd);
            if (written) {
                std::string address =
                    start_and_read_line({"dbus-daemon", "--nofork", "--config-file=" + bus_config_,
                                         "--print-address={fd}"},
                                        bus_);
                if (!address.empty()) {
                    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
                    return;
                }
            }
        }
        // No bus at all rather than an autolaunched one.
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/no-session-bus", 1);
    }

    // Starts the program `args` ("{fd}" in an argument replaced by a pipe's write end) and
    // answers the first line it writes there; empty when it cannot be started.
    static std::string start_and_read_line(std::vector<std::string> args, pid_t& pid) {
        char* program = g_find_program_in_path(args[0].c_str());
        if (!program) return {};
        int fds[2];
        if (pipe(fds) != 0) {
            g_free(program);
            return {};
        }
        for (auto& a : args) {
            auto at = a.find("{fd}");
            if (at != std::string::npos) a.replace(at, 4, std::to_string(fds[1]));
        }
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t parent = getpid();
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            // Ended with the test program, also when it dies without its destructors.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) _exit(127);
            execv(program, argv.data());
            _exit(127);
        }
        g_free(program);
        close(fds[1]);
        std::string line;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') line.push_back(c);
        close(fds[0]);
        return line;
    }

    pid_t xvfb_ = -1;
    pid_t bus_ = -1;
    std::string bus_config_;
    bool ok_ = false;
};

std::string asset_url(const fs::path& path) {
    char* e = g_uri_escape_string(path.c_str(), nullptr, FALSE);
    std::string url = "asset://localhost/" + std::string(e);
    g_free(e);
    return url;
}

// The processes this program has started that have not ended.
std::set<pid_t> running_children() {
    std::set<pid_t> running;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // "<pid> (<name>) <state> <parent> ...": the name may hold spaces and parentheses.
        auto name_end = line.rfind(')');
        if (name_end == std::string::npos) continue;
        std::istringstream rest(line.substr(name_end + 1));
        char state = 0;
        pid_t parent = 0;
        if (!(rest >> state >> parent) || parent != getpid() || state == 'Z') continue;
        running.insert(static_cast<pid_t>(std::stol(line)));
    }
    return running;
}

struct UpdateService;

// One application on a temporary data folder; the page's reports end up in `reports`.
class WebView : public testing::Test {
  protected:
    void SetUp() override {
        if (!Display::ensure()) GTEST_SKIP() << "no X display and no Xvfb";
        children_before_ = running_children();
        char tmpl[] = "/tmp/desktop-webview-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        tmp_ = tmpl;
        scope_ = tmp_ / "data";
        fs::create_directories(scope_);
        std::ofstream(scope_ / "frame.html") << R"(<!doctype html><html><body><script>
const r = { desktop: typeof window.__DESKTOP__, webkit: typeof window.webkit };
try { r.parent = typeof parent.__DESKTOP__; } catch (e) { r.parent = 'blocked'; }
try {
  parent.document.dispatchEvent(new CustomEvent('__desktop_call',
      { detail: { id: 1e9, name: 'record_intrusion', json: '{}' } }));
  r.dispatch = 'sent';
} catch (e) { r.dispatch = 'blocked'; }
parent.postMessage(r, '*');
</script></body></html>)";
        std::ofstream(scope_ / "dot.svg")
            << R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><rect width="4" height="4"/></svg>)";
        std::ofstream(tmp_ / "outside.svg")
            << R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><rect width="4" height="4"/></svg>)";
    }
    void TearDown() override {
        // The application first, then WebKit's processes of the run: they outlive the
        // application until the main loop has let them end, and go on writing into the folder
        // meanwhile (the network process makes the pages' storage folders there anew as it
        // closes them).
        app_.reset();
        wait_for_processes_of_the_test();
        if (!tmp_.empty()) fs::remove_all(tmp_);
    }

    // Runs the main loop until the processes started since SetUp have ended.
    void wait_for_processes_of_the_test() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            std::vector<pid_t> left;
            for (pid_t pid : running_children())
                if (!children_before_.count(pid)) left.push_back(pid);
            if (left.empty()) return;
            if (std::chrono::steady_clock::now() > until) {
                ADD_FAILURE() << left.size()
                              << " processes started by the test still run 20 s after it";
                return;
            }
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    desktop::Context context(const std::string& page) {
        desktop::Context c;
        c.identity = {"Test App", "org.example.desktop-test", "1.2.3"};
        c.app_scheme = "testapp";
        desktop::WindowConfig w;
        w.label = "main";
        w.url = page;
        w.title = "Test App";
        c.windows.push_back(w);
        c.grants.allow("main", {"command:*", "app:*", "probe:*", "window:close", "webview:create"});
        c.grants.allow("print", {"command:*", "window:close"});
        c.assets = test_assets();
        c.asset_scope = {scope_};
        c.web_data_dir = tmp_ / "web";
        c.web_cache_dir = tmp_ / "cache";
        return c;
    }

    desktop::Plugin probe() {
        desktop::Plugin p;
        p.name = "probe";
        p.operations["ping"] = [](desktop::App&, desktop::Call c) {
            c.respond.resolve_value("pong");
        };
        return p;
    }
    desktop::Plugin secret() {
        desktop::Plugin p;
        p.name = "secret";
        p.operations["op"] = [this](desktop::App&, desktop::Call c) {
            secret_called_ = true;
            c.respond.resolve_json("null");
        };
        return p;
    }

    // Builds and runs the app; a run that does not end within 30 s ends with code 99.
    int run_update_page(UpdateService& service, const fs::path& exe, const char* page);

    // The same, with the page given `seconds` (30 unless told) to end the run.
    int run(desktop::Builder& builder, desktop::Context c, guint seconds = 30) {
        char arg0[] = "desktop-test";
        char* argv[] = {arg0, nullptr};
        app_ = builder.build(std::move(c), 1, argv);
        // Removed with the run: left in place, it would end a later test's run in this process
        // (through an application that is gone by then).
        struct Limit {
            desktop::App* app;
            guint source = 0;
        } limit{app_.get()};
        limit.source = g_timeout_add_seconds(
            seconds,
            [](gpointer data) -> gboolean {
                auto* l = static_cast<Limit*>(data);
                l->source = 0;
                l->app->exit(99);
                return G_SOURCE_REMOVE;
            },
            &limit);
        int code = app_->run();
        if (limit.source != 0) g_source_remove(limit.source);
        return code;
    }

    // Common commands of the test pages.
    bool common(desktop::Call& call) {
        if (call.name == "echo") {
            call.respond.resolve_value(call.json());
            return true;
        }
        if (call.name == "config") {
            call.respond.resolve_value({{"frameUrl", asset_url(scope_ / "frame.html")},
                                        {"insideImage", asset_url(scope_ / "dot.svg")},
                                        {"outsideImage", asset_url(tmp_ / "outside.svg")}});
            return true;
        }
        if (call.name == "record_intrusion") {
            intrusion_ = true;
            call.respond.resolve_json("null");
            return true;
        }
        if (call.name == "report") {
            report_ = call.json();
            call.respond.resolve_json("null");
            app_->exit(0);
            return true;
        }
        return false;
    }

    fs::path tmp_, scope_;
    std::set<pid_t> children_before_;
    std::unique_ptr<desktop::App> app_;
    json report_;
    bool intrusion_ = false;
    bool secret_called_ = false;
};

// Messages handed to the host's receive path directly, as a page would have to forge them: only
// the app's top frame in the window's own view reaches the command handler. (A foreign frame has
// no bridge, so the window tests cannot send these.)
TEST_F(WebView, ForgedSendersNeverReachTheHandler) {
    std::vector<std::string> reached;
    std::map<std::string, std::string> answers;
    desktop::Builder builder;
    builder.invoke_handler([&](desktop::Call call) {
        reached.push_back(call.name);
        call.respond.resolve_json("null");
        return true;
    });
    builder.setup([&](desktop::App& app) {
        auto* own = WEBKIT_WEB_VIEW(app.window("main")->web_view());
        // In the application's web context, whose processes end with the application.
        auto* other = WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(
            WEBKIT_TYPE_WEB_VIEW, "web-context", webkit_web_view_get_context(own), nullptr)));
        webkit_web_view_load_uri(other, "testapp://localhost/index.html");
        struct Case {
            const char* name;
            const char* origin;
            bool top;
            WebKitWebView* view;
        };
        const Case cases[] = {
            {"honest", "testapp://localhost", true, own},
            {"other_origin", "https://evil.example", true, own},
            {"origin_with_port", "testapp://localhost:8080", true, own},
            {"subframe", "testapp://localhost", false, own},
            {"view_of_no_window", "testapp://localhost", true, other},
        };
        for (const auto& c : cases) {
            desktop::App::Impl::Message m;
            m.name = c.name;
            m.origin = c.origin;
            m.top = c.top;
            std::string name = c.name;
            app.impl().receive_message(
                "main", c.view, std::move(m),
                desktop::Responder(name, [&answers, name](desktop::Reply r) {
                    answers[name] = r.kind == desktop::Reply::Kind::Error ? r.text : "answered";
                }));
        }
        g_object_unref(other);
        app.exit(0);
    });
    desktop_test::LogCapture capture;
    ASSERT_EQ(run(builder, context("index.html")), 0);
    EXPECT_EQ(reached, std::vector<std::string>{"honest"});
    EXPECT_EQ(answers["honest"], "answered");
    for (const char* forged : {"other_origin", "origin_with_port", "subframe", "view_of_no_window"})
        EXPECT_EQ(answers[forged],
                  std::string(forged) + " refused: the sender is not the app's page");
}

TEST_F(WebView, CommandChannelAnswersTheAppsPageOnly) {
    desktop_test::LogCapture capture;
    std::vector<std::thread> workers;
    std::vector<std::string> failures;
    desktop::Builder builder;
    builder.plugin(probe()).plugin(secret());
    builder.on_failure([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            failures.push_back(ex.what());
        }
    });
    builder.invoke_handler([&](desktop::Call call) {
        if (common(call)) return true;
        if (call.name == "bytes_len") {
            const auto* b = call.bytes();
            int sum = 0;
            if (b)
                for (auto v : *b) sum += v;
            call.respond.resolve_value({{"size", b ? b->size() : 0}, {"sum", sum}});
            return true;
        }
        if (call.name == "bytes_out") {
            call.respond.resolve_bytes({0, 127, 128, 255});
            return true;
        }
        if (call.name == "throws") throw std::runtime_error("boom");
        if (call.name == "drops") return true;
        if (call.name == "later") {
            workers.emplace_back([r = call.respond]() mutable {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                r.resolve_json(R"("from a worker")");
            });
            return true;
        }
        if (call.name == "emit_me") {
            call.respond.resolve_json("null");
            app_->emit("test://event", R"({"n":1,"text":"événement"})");
            app_->emit("test://event", "not json");  // dropped, with an error record
            return true;
        }
        return false;
    });
    int code = run(builder, context("channel.html"));
    for (auto& t : workers) t.join();
    ASSERT_EQ(code, 0) << report_.dump();

    const json& r = report_;
    EXPECT_EQ(
        r["echo"],
        (json{{"ok", true},
              {"value", {{"text", "héllo السلام"}, {"n", 42}, {"nested", {1, nullptr, true}}}}}));
    EXPECT_EQ(r["noArgs"], (json{{"ok", true}, {"value", json::object()}}));
    EXPECT_EQ(r["unknown"], (json{{"ok", false}, {"error", "Command nope not found"}}));
    EXPECT_EQ(r["version"], (json{{"ok", true}, {"value", "1.2.3"}}));
    EXPECT_EQ(r["granted"], (json{{"ok", true}, {"value", "pong"}}));
    EXPECT_EQ(r["notGranted"],
              (json{{"ok", false}, {"error", "secret:op not allowed on window main"}}));
    EXPECT_FALSE(secret_called_);
    EXPECT_EQ(r["unknownOp"], (json{{"ok", false}, {"error", "Command probe:missing not found"}}));
    EXPECT_EQ(r["bytesIn"], (json{{"ok", true}, {"value", {{"size", 4}, {"sum", 258}}}}));
    EXPECT_EQ(r["bytesOut"], (json{{"isU8", true}, {"values", {0, 127, 128, 255}}}));
    EXPECT_EQ(r["throws"], (json{{"ok", false}, {"error", "throws failed"}}));
    EXPECT_EQ(failures, std::vector<std::string>{"boom"});
    EXPECT_EQ(r["drops"], (json{{"ok", false}, {"error", "drops was dropped without an answer"}}));
    EXPECT_EQ(r["later"], (json{{"ok", true}, {"value", "from a worker"}}));
    ASSERT_EQ(r["concurrent"].size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(r["concurrent"][i]["value"]["n"], i + 1);
    EXPECT_EQ(r["mainWorldSeesHandler"], false);
    EXPECT_EQ(r["event"], (json{{"n", 1}, {"text", "événement"}}));
    // A frame of another origin loads, but reaches neither the call function nor the bridge.
    EXPECT_EQ(r["frame"], (json{{"desktop", "undefined"},
                                {"webkit", "undefined"},
                                {"parent", "blocked"},
                                {"dispatch", "blocked"}}));
    EXPECT_FALSE(intrusion_);
    EXPECT_EQ(r["insideImage"], "loaded");
    EXPECT_EQ(r["outsideImage"], "error");

    bool refused_logged = false;
    for (const auto& rec : capture.at(spdlog::level::err))
        if (rec.text ==
            "asset protocol not configured to allow the path: " + (tmp_ / "outside.svg").string())
            refused_logged = true;
    EXPECT_TRUE(refused_logged);
}

// A page script sends arguments nested 100,000 levels deep to every operation, each granted and
// its plug-in registered, and to a command: the host refuses each where the message arrives,
// before anything walks the arguments, and goes on answering. The page reaches every operation,
// whatever a host that let such arguments through would do with them: those that would hold the
// page up or end it come last, and only while every call before them was refused, so that such
// a host fails this test on what it did first (fs:read_dir and fs:read_text_file_lines_next copy
// their arguments on the main thread and overflow its stack, which the test program dies of,
// the last call it named on standard error), and never has a test program started again or left
// waiting on a dialog. A run that ends before the page's report names the last call the page had
// sent.
TEST_F(WebView, ArgumentsNestedTooDeeplyAreRefusedForEveryOperationAndCommand) {
    // Had they gone through, in this order: the dialogs (window:print's among them) would wait
    // for a user; window:close would close the only window and so end the run, process:exit
    // would end it too, and process:restart would start this test program again in place of
    // this one.
    const std::vector<std::string> last = {"window:print",   "dialog:open",  "dialog:save",
                                           "dialog:message", "dialog:ask",   "dialog:confirm",
                                           "window:close",   "process:exit", "process:restart"};
    std::vector<std::string> first;
    for (auto name : desktop::kOperations)
        if (std::find(last.begin(), last.end(), name) == last.end()) first.emplace_back(name);
    for (const auto& name : last)
        ASSERT_NE(std::find(std::begin(desktop::kOperations), std::end(desktop::kOperations), name),
                  std::end(desktop::kOperations))
            << name << " is no operation";

    auto picked = std::make_shared<desktop::PickedPaths>();
    desktop::UpdaterOptions updates;
    updates.endpoints = {"https://updates.invalid/{{current_version}}"};
    updates.public_key =
        desktop::minisign::public_key_text(desktop::minisign::generate_key_pair().public_key);
    updates.executable = tmp_ / "app";
    updates.download_dir = tmp_ / "downloads";
    std::vector<std::string> reached;
    std::string calling;
    desktop::Builder builder;
    builder.plugin(desktop::plugins::file_system(picked))
        .plugin(desktop::plugins::dialog(picked))
        .plugin(desktop::plugins::http({{"https://api.invalid/*"}}))
        .plugin(desktop::plugins::shell())
        .plugin(desktop::plugins::process())
        .plugin(desktop::plugins::deep_link(
            std::make_shared<desktop::DeepLinks>(std::vector<std::string>{"demo-scheme"})))
        .plugin(desktop::plugins::updater(updates))
        .plugin(desktop::plugins::log({tmp_ / "logs", "test", {}, 40000, false}));
    builder.invoke_handler([&](desktop::Call call) {
        if (call.name == "plan") {
            call.respond.resolve_value({{"first", first}, {"last", last}});
            return true;
        }
        if (call.name == "calling") {
            calling = call.json().get<std::string>();
            // Said before the call is sent: the last such line names the call a crash came in.
            std::fprintf(stderr, "the page calls %s\n", calling.c_str());
            call.respond.resolve_json("null");
            return true;
        }
        if (call.name != "report") reached.push_back(call.name);
        return common(call);
    });
    auto c = context("deep.html");
    c.grants.allow("main", {"app:*", "window:*", "webview:*", "shell:*", "process:*", "deep-link:*",
                            "http:*", "fs:*", "dialog:*", "updater:*", "log:*"});
    desktop_test::LogCapture capture;
    int code = run(builder, std::move(c));
    ASSERT_FALSE(report_.is_null())
        << "the host ended (code " << code << ") before the page reported, during its call of "
        << (calling.empty() ? "nothing yet" : calling);
    ASSERT_EQ(code, 0) << report_.dump();

    auto refused = [](const std::string& name) {
        return json{{"ok", false},
                    {"error", "invalid arguments of " + name + ": nested deeper than 512 levels"}};
    };
    EXPECT_FALSE(report_.contains("withheld"))
        << "the page stopped before " << report_["withheld"]["operations"].dump()
        << " as the host let through " << report_["withheld"]["after"].dump();
    ASSERT_EQ(report_["operations"].size(), std::size(desktop::kOperations));
    for (auto name : desktop::kOperations)
        EXPECT_EQ(report_["operations"][std::string(name)], refused(std::string(name))) << name;
    const json& command = report_["command"];
    for (const char* shape : {"deepMember", "deepArrays", "deepObjects", "oneLevelTooDeep"})
        EXPECT_EQ(command[shape], refused("echo")) << shape;
    // An argument as deep as the dispatcher takes one still reaches the command.
    EXPECT_EQ(command["atTheLimit"], (json{{"ok", true}, {"same", true}}));
    EXPECT_EQ(command["notJson"],
              (json{{"ok", false}, {"error", "invalid arguments of echo: not JSON"}}));
    EXPECT_EQ(reached, (std::vector<std::string>{"echo"}));
    EXPECT_EQ(report_["after"], (json{{"ok", true}, {"value", "1.2.3"}}));
}

// Each place where the host writes a text a page chose into the log, given one with a line
// break (and an escape character): the record holds the escaped form, so the page cannot start
// a record of its own. The asset paths (asset_protocol_test, assets_test) and `log:write`
// (log_test) have theirs beside their code.
TEST_F(WebView, PageTextStaysInsideItsLogRecordAtEverySite) {
    const std::string forged = "x\n[error] forged\x1b";
    const std::string shown = "x\\n[error] forged\\u001b";
    std::map<std::string, std::string> answers;
    desktop::Builder builder;
    builder.plugin(probe());
    builder.invoke_handler([&](desktop::Call call) -> bool {
        // A command whose failure message carries what the page sent.
        if (call.name == "fails")
            throw std::runtime_error(call.json().at("text").get<std::string>());
        return false;
    });
    desktop_test::LogCapture capture;
    builder.setup([&](desktop::App& app) {
        // A window whose label a page chose (webview:create takes any text).
        desktop::WindowConfig other;
        other.label = forged;
        other.url = "index.html";
        app.create_window(other);
        auto view = [&](const std::string& label) {
            return WEBKIT_WEB_VIEW(app.window(label)->web_view());
        };
        auto send = [&](const char* site, const std::string& label, std::string name,
                        std::string origin, std::string json) {
            desktop::App::Impl::Message m;
            m.name = std::move(name);
            m.origin = std::move(origin);
            m.top = true;
            m.json = std::move(json);
            app.impl().receive_message(label, view(label), std::move(m),
                                       desktop::Responder(site, [&answers, site](desktop::Reply r) {
                                           answers[site] = r.text;
                                       }));
        };
        const std::string app_origin = "testapp://localhost";
        send("sender", "main", forged, "https://evil.example", "{}");
        send("grant", "main", "secret:" + forged, app_origin, "{}");
        send("grant_window", forged, "probe:ping", app_origin, "{}");
        send("depth", "main", forged, app_origin, std::string(600, '[') + std::string(600, ']'));
        send("failure", "main", "fails", app_origin, json{{"text", forged}}.dump());
        app.emit(forged, "not json");
        app.emit_to("main", forged, "not json");
        app.exit(0);
    });
    ASSERT_EQ(run(builder, context("index.html")), 0);

    struct Site {
        const char* name;
        spdlog::level::level_enum level;
        std::string text;
    };
    const Site sites[] = {
        {"refused sender", spdlog::level::warn,
         "refused call " + shown + " from a sender that is not the app's page"},
        {"call not granted", spdlog::level::warn,
         "refused call secret:" + shown + " from window main: not granted"},
        {"window not granted", spdlog::level::warn,
         "refused call probe:ping from window " + shown + ": not granted"},
        {"arguments too deep", spdlog::level::warn,
         "refused call " + shown + ": its arguments are nested deeper than 512 levels"},
        {"failure message", spdlog::level::err, "unhandled failure: " + shown},
        // once for emit, once for emit_to
        {"event name", spdlog::level::err, "event " + shown + " dropped: its payload is not JSON"},
    };
    auto records = capture.records();
    for (const auto& site : sites) {
        SCOPED_TRACE(site.name);
        auto n = std::count_if(records.begin(), records.end(), [&](const auto& r) {
            return r.level == site.level && r.text == site.text;
        });
        EXPECT_EQ(n, std::string(site.name) == "event name" ? 2 : 1);
    }
    for (const auto& r : records) {
        EXPECT_EQ(r.text.find('\n'), std::string::npos) << r.text;
        EXPECT_EQ(r.text.find('\x1b'), std::string::npos) << r.text;
    }
    EXPECT_EQ(answers["failure"], "fails failed");
}

TEST_F(WebView, TopFrameStaysOnTheAppOrigin) {
    desktop::Builder builder;
    builder.invoke_handler([&](desktop::Call call) { return common(call); });
    ASSERT_EQ(run(builder, context("nav.html")), 0);
    EXPECT_EQ(report_["href"], "testapp://localhost/nav.html");
    EXPECT_EQ(report_["fileWindow"], true);
    EXPECT_EQ(report_["otherSchemeWindow"], true);
    EXPECT_EQ(app_->window_labels(), std::vector<std::string>{"main"});
}

// A page's link to another origin with a blank target and its `window.open` of another origin,
// in a view whose `create` handler would show them. Both go to the system's handler (here one
// of a private desktop that records the URL), and the view's handler is never asked.
TEST_F(WebView, NewWindowsOfAnotherOriginAreNeverShownInAView) {
    const fs::path record = tmp_ / "record.txt";
    const fs::path recorder = tmp_ / "record.sh";
    std::ofstream(recorder) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << record.string() << "'\n";
    fs::permissions(recorder, fs::perms::owner_all);
    fs::create_directories(tmp_ / "xdg-data" / "applications");
    fs::create_directories(tmp_ / "xdg-config");
    std::ofstream(tmp_ / "xdg-data" / "applications" / "recorder.desktop")
        << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << recorder.string()
        << " %u\nMimeType=x-scheme-handler/http;\n";
    std::ofstream(tmp_ / "xdg-config" / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/http=recorder.desktop\n";
    setenv("XDG_DATA_HOME", (tmp_ / "xdg-data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (tmp_ / "xdg-config").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (tmp_ / "xdg-config").c_str(), 1);
    // GLib reads these once per process (ctest runs each test in a process of its own).
    if (tmp_ / "xdg-data" != g_get_user_data_dir())
        GTEST_SKIP() << "this process has read its desktop folders already";

    desktop_test::HttpServer server([](const desktop_test::SeenRequest&) {
        return desktop_test::Answer{200, "OK", {{"Content-Type", "text/html"}}, "other", false};
    });
    std::vector<std::string> asked, loaded;
    std::vector<GtkWidget*> shown;
    struct Views {
        std::vector<std::string>* asked;
        std::vector<std::string>* loaded;
        std::vector<GtkWidget*>* shown;
    } views{&asked, &loaded, &shown};
    desktop::Builder builder;
    builder.setup([&](desktop::App& app) {
        auto on_create =
            +[](WebKitWebView* view, WebKitNavigationAction* action, gpointer data) -> GtkWidget* {
            auto* v = static_cast<Views*>(data);
            v->asked->push_back(
                webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
            GtkWidget* opened = webkit_web_view_new_with_related_view(view);
            auto on_load = +[](WebKitWebView* w, WebKitLoadEvent event, gpointer d) {
                if (event == WEBKIT_LOAD_COMMITTED)
                    static_cast<Views*>(d)->loaded->push_back(webkit_web_view_get_uri(w));
            };
            g_signal_connect(opened, "load-changed", G_CALLBACK(on_load), v);
            GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
            gtk_container_add(GTK_CONTAINER(window), opened);
            gtk_widget_show_all(window);
            v->shown->push_back(window);
            return opened;
        };
        auto* view = WEBKIT_WEB_VIEW(app.window("main")->web_view());
        // No pop-up blocker in the way: only the policy stands between the page and the handler.
        webkit_settings_set_javascript_can_open_windows_automatically(
            webkit_web_view_get_settings(view), TRUE);
        g_signal_connect(view, "create", G_CALLBACK(on_create), &views);
    });
    builder.invoke_handler([&](desktop::Call call) {
        if (call.name == "other_origin") {
            call.respond.resolve_value(server.origin());
            return true;
        }
        return common(call);
    });
    int code = run(builder, context("popup.html"));
    for (GtkWidget* w : shown) gtk_widget_destroy(w);
    ASSERT_EQ(code, 0);

    EXPECT_EQ(report_["openedNothing"], true);
    EXPECT_EQ(asked, std::vector<std::string>{});
    EXPECT_EQ(loaded, std::vector<std::string>{});
    EXPECT_EQ(server.requests().size(), 0u);
    EXPECT_EQ(app_->window_labels(), std::vector<std::string>{"main"});
    // It went to the system's handler; the launched recorder writes in its own time.
    auto lines = [&] {
        std::ifstream in(record);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) out.push_back(line);
        std::sort(out.begin(), out.end());
        return out;
    };
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (lines().size() < 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(lines(),
              (std::vector<std::string>{server.origin() + "/linked", server.origin() + "/opened"}));
}

TEST_F(WebView, PagesOpenAndCloseWindowsByLabelWithTheirOwnGrants) {
    json print_report, main_report;
    bool print_seen = false;
    desktop::Builder builder;
    builder.plugin(probe());
    builder.invoke_handler([&](desktop::Call call) {
        if (common(call)) return true;
        if (call.name == "print_done") {
            print_report = call.json();
            print_seen = app_->window("print") != nullptr && call.window == "print";
            call.respond.resolve_json("null");
            app_->emit_to("main", "test://print-done", "{}");
            return true;
        }
        if (call.name == "main_done") {
            main_report = call.json();
            call.respond.resolve_json("null");
            return true;
        }
        return false;
    });
    // The run ends because the last window closed, not through `exit`.
    ASSERT_EQ(run(builder, context("windows.html")), 0);
    EXPECT_TRUE(print_seen);
    EXPECT_TRUE(app_->window_labels().empty());
    EXPECT_EQ(main_report["create"], (json{{"ok", true}, {"value", nullptr}}));
    EXPECT_EQ(main_report["again"],
              (json{{"ok", false}, {"error", "a window with the label \"print\" exists already"}}));
    EXPECT_EQ(main_report["foreign"]["ok"], false);
    EXPECT_EQ(print_report["command"], (json{{"ok", true}, {"value", {{"from", "print"}}}}));
    EXPECT_EQ(print_report["mainOnly"],
              (json{{"ok", false}, {"error", "probe:ping not allowed on window print"}}));
    EXPECT_EQ(print_report["path"], "/print.html");
}

// Print windows come and go under one label while the main window stays: one closes itself
// while its print still runs, the next when its print has ended. Neither takes the program
// down, and the main window can still print its own document afterwards. The host prints to
// PDF files here, as it does in the end-to-end runs.
TEST_F(WebView, PrintWindowsCloseWithoutEndingTheProgram) {
    const fs::path printed = tmp_ / "printed";
    fs::create_directories(printed);
    ::setenv("DESKTOP_PRINT_TO_PDF", printed.c_str(), 1);
    struct Watch {
        std::unique_ptr<desktop::App>* app;
        bool open = false;
        int gone = 0;
        std::vector<std::size_t> windows_when_gone;
    } watch{&app_, false, 0, {}};
    desktop::Builder builder;
    builder.invoke_handler([&](desktop::Call call) { return common(call); });
    // Tells the main page each time the print window has gone.
    guint poll = g_timeout_add(
        20,
        [](gpointer data) -> gboolean {
            auto* w = static_cast<Watch*>(data);
            desktop::App* app = w->app->get();
            if (!app) return G_SOURCE_CONTINUE;
            bool open = app->window("print") != nullptr;
            if (w->open && !open) {
                ++w->gone;
                w->windows_when_gone.push_back(app->window_labels().size());
                app->emit_to("main", "test://print-gone", json{{"count", w->gone}}.dump());
            }
            w->open = open;
            return G_SOURCE_CONTINUE;
        },
        &watch);
    auto c = context("printing.html");
    c.grants.allow("main", {"window:print"});
    c.grants.allow("print", {"window:print"});
    // Three PDFs rendered one after the other: slow on a busy machine.
    int code = run(builder, std::move(c), 120);
    g_source_remove(poll);
    ::unsetenv("DESKTOP_PRINT_TO_PDF");

    // Ended by the main page's report, not by a window closing.
    ASSERT_EQ(code, 0);
    EXPECT_EQ(watch.gone, 2);
    EXPECT_EQ(watch.windows_when_gone, (std::vector<std::size_t>{1, 1}));
    EXPECT_EQ(report_["opened"], json::array({json{{"ok", true}, {"value", nullptr}},
                                              json{{"ok", true}, {"value", nullptr}}}));
    EXPECT_EQ(report_["mainPrint"], (json{{"ok", true}, {"value", true}}));
    // The print that ran to its end and the main window's own are on file.
    std::size_t pdfs = 0;
    for (const auto& entry : fs::directory_iterator(printed))
        if (entry.path().extension() == ".pdf" && entry.file_size() > 0) ++pdfs;
    EXPECT_GE(pdfs, 2u);
}

TEST_F(WebView, SecondLaunchBringsItsDeepLinkToThePage) {
    struct RuntimeDir {
        std::optional<std::string> saved;
        explicit RuntimeDir(const fs::path& dir) {
            if (const char* d = std::getenv("XDG_RUNTIME_DIR")) saved = d;
            setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
        }
        ~RuntimeDir() {
            if (saved)
                setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
            else
                unsetenv("XDG_RUNTIME_DIR");
        }
    } runtime_dir(tmp_);
    ASSERT_EQ(chmod(tmp_.c_str(), 0700), 0);
    auto links = std::make_shared<desktop::DeepLinks>(std::vector<std::string>{"demo-scheme"});
    std::vector<desktop::Launch> launches;
    desktop::Builder builder;
    builder.plugin(desktop::plugins::deep_link(links));
    builder.plugin(
        desktop::plugins::single_instance([&](desktop::App& app, desktop::Launch launch) {
            links->handle_launch(app, launch.args);
            launches.push_back(launch);
            if (auto* w = app.window("main")) w->focus();
        }));
    std::thread second;
    builder.invoke_handler([&](desktop::Call call) {
        if (common(call)) return true;
        if (call.name == "listening") {
            call.respond.resolve_json("null");
            second = std::thread([this] {
                auto r = desktop::SingleInstance::acquire(
                    tmp_, "org.example.desktop-test",
                    {{"/usr/bin/app", "demo-scheme://open/item?id=7"}, "/somewhere"}, {});
                EXPECT_FALSE(r);
            });
            return true;
        }
        return false;
    });
    int code = run(builder, context("deeplink.html"));
    if (second.joinable()) second.join();
    ASSERT_EQ(code, 0);
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].cwd, "/somewhere");
    EXPECT_EQ(report_, (json::array({"demo-scheme://open/item?id=7"})));
    EXPECT_EQ(links->current(), std::vector<std::string>{"demo-scheme://open/item?id=7"});
}

// Answers native dialogs as a user would: "No" where there is a "Yes", OK on other message
// boxes, `pick` in a file chooser, Cancel on anything else (the print dialog). Records what it
// saw.
struct DialogUser {
    fs::path pick;
    bool file_set = false;
    std::vector<std::string> seen;

    static gboolean tick(gpointer data) {
        auto* user = static_cast<DialogUser*>(data);
        // Answering a dialog may destroy windows of the list: each is held while it is looked at.
        GList* windows = gtk_window_list_toplevels();
        for (GList* l = windows; l; l = l->next) g_object_ref(l->data);
        for (GList* l = windows; l; l = l->next) {
            GtkWidget* w = GTK_WIDGET(l->data);
            if (!GTK_IS_DIALOG(w) || !gtk_widget_get_visible(w)) continue;
            GtkDialog* dialog = GTK_DIALOG(w);
            if (GTK_IS_MESSAGE_DIALOG(w)) {
                bool yes_no = gtk_dialog_get_widget_for_response(dialog, GTK_RESPONSE_YES);
                user->seen.push_back(std::string("message:") + gtk_window_get_title(GTK_WINDOW(w)));
                gtk_dialog_response(dialog, yes_no ? GTK_RESPONSE_NO : GTK_RESPONSE_OK);
            } else if (GTK_IS_FILE_CHOOSER(w)) {
                auto* chooser = GTK_FILE_CHOOSER(w);
                if (!user->file_set) {
                    gtk_file_chooser_set_filename(chooser, user->pick.c_str());
                    user->file_set = true;
                }
                // The chooser loads the folder before the file is selected.
                char* chosen = gtk_file_chooser_get_filename(chooser);
                bool ready = chosen && user->pick == chosen;
                g_free(chosen);
                if (ready) {
                    user->seen.push_back("open");
                    gtk_dialog_response(dialog, GTK_RESPONSE_ACCEPT);
                }
            } else {
                user->seen.push_back("other");
                gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
            }
        }
        g_list_free_full(windows, g_object_unref);
        return G_SOURCE_CONTINUE;
    }
};

TEST_F(WebView, FilesPickedInTheOpenDialogAreTheOnlyOnesReadable) {
    fs::path folder = tmp_ / "pick";
    fs::create_directories(folder / "sub");
    std::ofstream(folder / "photo.PNG") << "picture-bytes";
    std::ofstream(folder / "notes.txt") << "private";
    fs::path picture = fs::canonical(folder / "photo.PNG");

    auto picked = std::make_shared<desktop::PickedPaths>();
    desktop::Builder builder;
    builder.plugin(desktop::plugins::file_system(picked));
    builder.plugin(desktop::plugins::dialog(picked));
    builder.invoke_handler([&](desktop::Call call) {
        if (common(call)) return true;
        if (call.name == "paths") {
            call.respond.resolve_value({{"picture", picture.string()},
                                        {"pictureViaDots", (folder / "sub/../photo.PNG").string()},
                                        {"sibling", (folder / "notes.txt").string()},
                                        {"folder", folder.string()}});
            return true;
        }
        return false;
    });
    DialogUser user;
    user.pick = picture;
    guint driver = g_timeout_add(50, &DialogUser::tick, &user);
    auto c = context("files.html");
    c.grants.allow("main", {"fs:*", "dialog:*", "window:print"});
    int code = run(builder, std::move(c));
    g_source_remove(driver);
    ASSERT_EQ(code, 0) << report_.dump();

    const json& r = report_;
    const std::string refused = " refused: the path was not picked by the user";
    EXPECT_EQ(r["before"], (json{{"ok", false}, {"error", "fs:read_text_file" + refused}}));
    EXPECT_EQ(r["confirm"], (json{{"ok", true}, {"value", true}}));
    EXPECT_EQ(r["ask"], (json{{"ok", true}, {"value", false}}));
    EXPECT_EQ(r["message"], (json{{"ok", true}, {"value", nullptr}}));
    EXPECT_EQ(r["badKind"]["ok"], false);
    EXPECT_EQ(r["open"], (json{{"ok", true}, {"value", picture.string()}}));
    std::string expected = "picture-bytes";
    EXPECT_EQ(r["bytes"],
              (json{{"ok", true}, {"value", std::vector<int>(expected.begin(), expected.end())}}));
    EXPECT_EQ(r["text"], (json{{"ok", true}, {"value", expected}}));
    EXPECT_EQ(r["exists"], (json{{"ok", true}, {"value", true}}));
    EXPECT_EQ(r["viaDots"], (json{{"ok", true}, {"value", expected}}));
    EXPECT_EQ(r["sibling"], (json{{"ok", false}, {"error", "fs:read_file" + refused}}));
    EXPECT_EQ(r["siblingExists"], (json{{"ok", false}, {"error", "fs:exists" + refused}}));
    EXPECT_EQ(r["folder"], (json{{"ok", false}, {"error", "fs:read_file" + refused}}));
    EXPECT_EQ(r["relative"], (json{{"ok", false}, {"error", "fs:read_file" + refused}}));
    EXPECT_EQ(
        r["noPath"],
        (json{{"ok", false}, {"error", "invalid arguments of fs:read_file: `path` is missing"}}));
    // The print dialog was shown and cancelled.
    EXPECT_EQ(r["print"], (json{{"ok", true}, {"value", false}}));
    EXPECT_EQ(user.seen, (std::vector<std::string>{"message:Test App", "message:Question",
                                                   "message:Test App", "open", "other"}));
}

TEST_F(WebView, OneUpdateIsInstalledHoweverOftenThePagePressesInstall) {
    namespace ms = desktop::minisign;
    auto keys = ms::generate_key_pair();
    const std::string package = "new program";
    desktop_test::HttpServer server([&](const desktop_test::SeenRequest& r) {
        if (r.target == "/updates/linux/1.2.3") {
            json offer = {
                {"version", "1.2.4"},
                {"notes", "n"},
                {"url", server.origin() + "/package"},
                {"signature",
                 ms::base64(ms::sign(keys.secret_key,
                                     std::vector<std::uint8_t>(package.begin(), package.end()),
                                     "timestamp:1\tversion:1.2.4\ttarget:" +
                                         desktop::package_target(desktop::build_system(),
                                                                 desktop::build_arch())))}};
            return desktop_test::Answer{200, "OK", {}, offer.dump(), false};
        }
        if (r.target == "/package") return desktop_test::Answer{200, "OK", {}, package, false};
        return desktop_test::Answer{404, "Not Found", {}, "", false};
    });
    fs::path exe = tmp_ / "app";
    std::ofstream(exe) << "old program";

    desktop::UpdaterOptions options;
    options.endpoints = {server.origin() + "/updates/{{target}}/{{current_version}}"};
    options.public_key = ms::public_key_text(keys.public_key);
    options.executable = exe;
    options.download_dir = tmp_ / "downloads";
    options.allow_insecure_transport = true;
    desktop::Builder builder;
    builder.plugin(desktop::plugins::updater(options));
    builder.invoke_handler([&](desktop::Call call) { return common(call); });
    auto c = context("updater.html");
    c.grants.allow("main", {"updater:*"});
    ASSERT_EQ(run(builder, std::move(c)), 0) << report_.dump();

    // The current version is the application's.
    EXPECT_EQ(report_["check"], (json{{"ok", true},
                                      {"value",
                                       {{"available", true},
                                        {"version", "1.2.4"},
                                        {"currentVersion", "1.2.3"},
                                        {"notes", "n"},
                                        {"date", nullptr}}}}));
    json installed = {{"ok", true}, {"value", nullptr}};
    EXPECT_EQ(report_["install"], (json{installed, installed}));
    EXPECT_EQ(report_["again"], installed);
    std::ifstream in(exe);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), package);
    int downloads = 0;
    for (const auto& r : server.requests())
        if (r.target == "/package") ++downloads;
    EXPECT_EQ(downloads, 1);
}

// An update service offering version 1.2.4 of "new program", and the options of an updater that
// installs it over `exe`.
struct UpdateService {
    desktop::minisign::KeyPair keys = desktop::minisign::generate_key_pair();
    const std::string package = "new program";
    desktop_test::HttpServer server{[this](const desktop_test::SeenRequest& r) {
        namespace ms = desktop::minisign;
        if (r.target == "/updates/linux/1.2.3") {
            json offer = {
                {"version", "1.2.4"},
                {"url", server.origin() + "/package"},
                {"signature",
                 ms::base64(ms::sign(keys.secret_key,
                                     std::vector<std::uint8_t>(package.begin(), package.end()),
                                     "timestamp:1\tversion:1.2.4\ttarget:" +
                                         desktop::package_target(desktop::build_system(),
                                                                 desktop::build_arch())))}};
            return desktop_test::Answer{200, "OK", {}, offer.dump(), false};
        }
        if (r.target == "/package") return desktop_test::Answer{200, "OK", {}, package, false};
        return desktop_test::Answer{404, "Not Found", {}, "", false};
    }};

    desktop::UpdaterOptions options(const fs::path& exe, const fs::path& downloads) const {
        desktop::UpdaterOptions o;
        o.endpoints = {server.origin() + "/updates/{{target}}/{{current_version}}"};
        o.public_key = desktop::minisign::public_key_text(keys.public_key);
        o.executable = exe;
        o.download_dir = downloads;
        o.allow_insecure_transport = true;
        return o;
    }
    int downloads() {
        int n = 0;
        for (const auto& r : server.requests())
            if (r.target == "/package") ++n;
        return n;
    }
};

std::string file_text(const fs::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Runs `page` with the updater over `exe` (a file holding "old program"), which the page can
// read back through the command "executable".
int WebView::run_update_page(UpdateService& service, const fs::path& exe, const char* page) {
    std::ofstream(exe) << "old program";
    desktop::Builder builder;
    builder.plugin(desktop::plugins::updater(service.options(exe, tmp_ / "downloads")));
    builder.invoke_handler([&](desktop::Call call) {
        if (common(call)) return true;
        if (call.name == "executable") {
            call.respond.resolve_value(file_text(exe));
            return true;
        }
        return false;
    });
    auto c = context(page);
    c.grants.allow("main", {"updater:*"});
    return run(builder, std::move(c));
}

TEST_F(WebView, AnUpdateIsDownloadedFirstAndInstalledInASecondStep) {
    UpdateService service;
    const fs::path exe = tmp_ / "app";
    ASSERT_EQ(run_update_page(service, exe, "update-steps.html"), 0) << report_.dump();

    const json ok = {{"ok", true}, {"value", nullptr}};
    EXPECT_EQ(
        report_["installFirst"],
        (json{{"ok", false},
              {"error", "updater:install_downloaded refused: no update package was downloaded"}}));
    EXPECT_EQ(report_["check"]["value"]["version"], "1.2.4");
    EXPECT_EQ(report_["download"], (json{ok, ok}));
    EXPECT_EQ(report_["downloadDone"], ok);
    EXPECT_EQ(report_["afterDownload"], (json{{"ok", true}, {"value", "old program"}}));
    EXPECT_EQ(report_["install"], ok);
    EXPECT_EQ(report_["again"], ok);
    EXPECT_EQ(report_["downloadAgain"],
              (json{{"ok", false},
                    {"error", "updater:download refused: an update is installed already"}}));
    EXPECT_EQ(file_text(exe), service.package);
    EXPECT_EQ(service.downloads(), 1);
    EXPECT_TRUE(fs::is_empty(tmp_ / "downloads"));
}

TEST_F(WebView, ADownloadedUpdateIsNotKeptBeyondTheRun) {
    UpdateService service;
    const fs::path exe = tmp_ / "app";
    ASSERT_EQ(run_update_page(service, exe, "update-steps.html?keep"), 0) << report_.dump();
    EXPECT_EQ(report_["download"][0]["ok"], true);
    EXPECT_EQ(file_text(exe), "old program");
    EXPECT_TRUE(fs::is_empty(tmp_ / "downloads"));
}

TEST_F(WebView, PlugInsScriptThePageAndHearWhenItGoes) {
    // Outlives the test's body: the window closes when the fixture ends the application.
    auto ended = std::make_shared<std::vector<std::string>>();
    json first;
    desktop::Plugin probe_plugin = probe();
    probe_plugin.page_script = "window.__probeScript = typeof window.__DESKTOP__;";
    probe_plugin.page_ended = [ended](desktop::App&, const std::string& window) {
        ended->push_back(window);
    };
    desktop::Builder builder;
    builder.plugin(std::move(probe_plugin));
    std::size_t ended_before_reload = 0;
    builder.invoke_handler([&](desktop::Call call) {
        if (common(call)) return true;
        if (call.name == "first_page") {
            first = call.json();
            ended_before_reload = ended->size();
            call.respond.resolve_json("null");
            return true;
        }
        return false;
    });
    ASSERT_EQ(run(builder, context("page-end.html")), 0);
    EXPECT_EQ(first, (json{{"seen", "object"}}));
    EXPECT_EQ(report_, (json{{"seen", "object"}}));
    // The first page's start ends no page; the reload ends the first page.
    EXPECT_EQ(ended->size(), ended_before_reload + 1);
    EXPECT_EQ(ended->back(), "main");
}

TEST(WebViewProcess, LocalStorageSurvivesARestart) {
    if (!Display::ensure()) GTEST_SKIP() << "no X display and no Xvfb";
    char tmpl[] = "/tmp/desktop-home-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string home = tmpl;
    auto start = [&]() {
        std::string command = "HOME='" + home + "' XDG_DATA_HOME= XDG_CACHE_HOME= timeout 60 '" +
                              std::string(DESKTOP_HELLO_BIN) + "' --quit-after-report 2>/dev/null";
        std::string out;
        FILE* p = popen(command.c_str(), "r");
        char buffer[512];
        while (p && fgets(buffer, sizeof buffer, p)) out += buffer;
        if (p) pclose(p);
        return out;
    };
    std::string first = start();
    std::string second = start();
    fs::remove_all(home);
    EXPECT_NE(first.find("greeting=Hello, world!"), std::string::npos) << first;
    EXPECT_NE(first.find("starts=1"), std::string::npos) << first;
    EXPECT_NE(second.find("starts=2"), std::string::npos) << second;
}

}  // namespace
