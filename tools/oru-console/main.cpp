// oru-console: the application's start-up and dispatcher without a window.
//
//   oru-console [--data-dir DIR] [--credentials system|memory]
//
// Reads one JSON request a line on standard input, {"command": NAME, "args": {...}}, handles
// each in order, and writes exactly one line a request on standard output: {"ok": ANSWER} or
// {"error": TEXT}. Log records and warnings go to standard error (and the log files), never to
// standard output. End of input ends the program with status 0.
#include <cstdio>
#include <iostream>
#include <string>

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include "console.hpp"
#include "core/dispatch.hpp"
#include "core/handlers.hpp"
#include "core/init.hpp"
#include "utils/helpers/credentials.hpp"
#include "utils/helpers/fs.hpp"
#include "utils/json.hpp"
#include "utils/log.hpp"
#include "utils/panic.hpp"

namespace {

constexpr const char* kUsage =
    "usage: oru-console [--data-dir DIR] [--credentials system|memory]\n"
    "  --data-dir DIR       stands in for the user's data folder ($XDG_DATA_HOME); the\n"
    "                       application's folder io.quorvantis.oru is made inside it\n"
    "  --credentials KIND   system: the Secret Service (default); memory: kept in memory\n";

struct Options {
    std::filesystem::path local_data_dir;
    std::string credentials = "system";
};

bool parse_options(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--data-dir" && i + 1 < argc) {
            options.local_data_dir = std::filesystem::absolute(argv[++i]) / oru::kAppIdentifier;
        } else if (arg == "--credentials" && i + 1 < argc) {
            options.credentials = argv[++i];
            if (options.credentials != "system" && options.credentials != "memory") return false;
        } else {
            return false;
        }
    }
    if (options.local_data_dir.empty()) options.local_data_dir = oru::default_local_data_dir();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse_options(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    // Statement records (debug) go to the log file only; the terminal shows info and above.
    auto to_stderr = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    to_stderr->set_level(spdlog::level::info);
    oru::log::add_sink(to_stderr);
    try {
        const auto logs = options.local_data_dir / "logs";
        std::filesystem::create_directories(logs);
        oru::log::add_sink(std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
            (logs / "logs").string(), 40000, 1));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "warning: no log file: %s\n", e.what());
    }
    oru::install_panic_hook();

    std::shared_ptr<oru::CredentialStore> credentials;
    if (options.credentials == "memory") {
        credentials = std::make_shared<oru::MemoryCredentialStore>();
    } else {
        credentials = std::make_shared<oru::SecretServiceStore>();
    }
    auto app = std::make_shared<oru::App>(
        options.local_data_dir, credentials,
        [](const std::string& text) { std::fprintf(stderr, "warning: %s\n", text.c_str()); });
    try {
        oru::init(*app);
    } catch (...) {
        oru::report_failure(oru::failure_info(std::current_exception()));
        return 1;
    }

    oru::Dispatcher dispatcher(oru::command_list(), app,
                               std::make_shared<oru::TaskPool>(oru::TaskPool::default_threads()));
    std::string line;
    while (std::getline(std::cin, line)) {
        std::cout << oru::console::handle_line(dispatcher, line) << '\n' << std::flush;
    }
    return 0;
}
