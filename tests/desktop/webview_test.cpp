// The framework with a real window and web view. These tests need an X display: with DISPLAY
// unset they start their own Xvfb (and are skipped when Xvfb is not installed). Each test runs
// a whole application and ends it; ctest runs each in its own process.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>

#include "desktop/app.hpp"
#include "desktop/plugins.hpp"
#include "log_capture.hpp"

desktop::AssetTable test_assets();

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class Display {
  public:
    // Makes sure DISPLAY names a server; false when none can be had.
    static bool ensure() {
        static Display display;
        return display.ok_;
    }
    ~Display() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

  private:
    Display() {
        const char* d = std::getenv("DISPLAY");
        if (d && *d) {
            ok_ = true;
            return;
        }
        char* xvfb = g_find_program_in_path("Xvfb");
        if (!xvfb) return;
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            std::string fd = std::to_string(fds[1]);
            execl(xvfb, "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                  "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        g_free(xvfb);
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
        close(fds[0]);
        if (number.empty()) return;
        setenv("DISPLAY", (":" + number).c_str(), 1);
        ok_ = true;
    }
    pid_t pid_ = -1;
    bool ok_ = false;
};

std::string asset_url(const fs::path& path) {
    char* e = g_uri_escape_string(path.c_str(), nullptr, FALSE);
    std::string url = "asset://localhost/" + std::string(e);
    g_free(e);
    return url;
}

// One application on a temporary data folder; the page's reports end up in `reports`.
class WebView : public testing::Test {
  protected:
    void SetUp() override {
        if (!Display::ensure()) GTEST_SKIP() << "no X display and no Xvfb";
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
        if (!tmp_.empty()) fs::remove_all(tmp_);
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
    int run(desktop::Builder& builder, desktop::Context c) {
        char arg0[] = "desktop-test";
        char* argv[] = {arg0, nullptr};
        app_ = builder.build(std::move(c), 1, argv);
        g_timeout_add_seconds(
            30,
            [](gpointer a) -> gboolean {
                static_cast<desktop::App*>(a)->exit(99);
                return G_SOURCE_REMOVE;
            },
            app_.get());
        return app_->run();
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
    std::unique_ptr<desktop::App> app_;
    json report_;
    bool intrusion_ = false;
    bool secret_called_ = false;
};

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

TEST_F(WebView, TopFrameStaysOnTheAppOrigin) {
    desktop::Builder builder;
    builder.invoke_handler([&](desktop::Call call) { return common(call); });
    ASSERT_EQ(run(builder, context("nav.html")), 0);
    EXPECT_EQ(report_["href"], "testapp://localhost/nav.html");
    EXPECT_EQ(report_["fileWindow"], true);
    EXPECT_EQ(report_["otherSchemeWindow"], true);
    EXPECT_EQ(app_->window_labels(), std::vector<std::string>{"main"});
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
                    {{"/usr/bin/app", "demo-scheme://open/visit?id=7"}, "/somewhere"}, {});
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
    EXPECT_EQ(report_, (json::array({"demo-scheme://open/visit?id=7"})));
    EXPECT_EQ(links->current(), std::vector<std::string>{"demo-scheme://open/visit?id=7"});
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
