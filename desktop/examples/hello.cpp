// A tiny application on the desktop framework: one window showing an embedded page that makes
// a command round trip, reads the version, gets the refusal of an unknown command, shows a
// picture through the asset protocol and receives an event. Its report goes to standard output.
//
//   xvfb-run -a build/debug/desktop/desktop-hello [--quit-after-report]
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include <glib.h>

#include "desktop/app.hpp"
#include "desktop/plugins.hpp"

desktop::AssetTable hello_assets();

namespace {

constexpr const char* kPicture =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 96 96">)"
    R"(<circle cx="48" cy="48" r="40" fill="#fff7f7" stroke="#fb7575" stroke-width="12"/>)"
    R"(<path d="M40 24h16M44 24v40a4 4 0 0 0 8 0V24" stroke="#f36565" stroke-width="5" fill="none"/>)"
    R"(</svg>)";

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    bool quit_after_report = false;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--quit-after-report") quit_after_report = true;

    desktop::Context context;
    context.identity = {"Desktop Hello", "org.example.desktop-hello", "0.1.0"};
    context.app_scheme = "hello";
    desktop::WindowConfig main_window;
    main_window.label = "main";
    main_window.title = "Desktop Hello";
    main_window.width = 640;
    main_window.height = 480;
    context.windows.push_back(main_window);
    context.grants.allow("main", {"command:*", "app:*"});
    context.assets = hello_assets();
    fs::path data = fs::path(g_get_user_data_dir()) / context.identity.identifier;
    context.asset_scope = {data};

    // A file in the data folder for the page to show through the asset protocol.
    fs::create_directories(data);
    fs::path picture = data / "picture.svg";
    std::ofstream(picture) << kPicture;
    char* escaped = g_uri_escape_string(picture.c_str(), nullptr, FALSE);
    std::string picture_url = "asset://localhost/" + std::string(escaped);
    g_free(escaped);

    desktop::App* running = nullptr;  // set once built; calls only come after that
    desktop::Builder builder;
    builder.plugin(desktop::plugins::log({}));
    builder.invoke_handler([&](desktop::Call call) {
        if (call.name == "greet") {
            std::string name = call.json().value("name", std::string("nobody"));
            call.respond.resolve_value(
                {{"greeting", "Hello, " + name + "!"}, {"picture", picture_url}});
            return true;
        }
        if (call.name == "report") {
            std::cout << "page: " << call.json().value("text", std::string()) << std::endl;
            call.respond.resolve_json("null");
            running->emit("hello://event", R"({"text":"event received"})");
            if (quit_after_report) running->exit(0);
            return true;
        }
        return false;
    });

    std::unique_ptr<desktop::App> app;
    try {
        app = builder.build(std::move(context), argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "desktop-hello: %s\n", e.what());
        return 1;
    }
    running = app.get();
    return app->run();
}
