// Every command's argument decoding through the dispatcher, on a temporary database, reached
// the two ways calls arrive from outside:
//
//   "\x01" NAME "\n" ARGS: a call of the window's channel: the arguments are read as the
//                    channel reads them (no depth limit) and copied without recursion before
//                    the dispatcher sees them, as the window hands them on;
//   anything else:   one console line ({"command": NAME, "args": {...}}), handled as
//                    oru-console handles it.
//
// Every call is answered exactly once: a console answer is one line of JSON, {"ok": …} or
// {"error": …}; a call's reply is JSON text or a rejection. Nothing else may happen (an
// exception escaping, a crash, a sanitizer report, a call left hanging).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "console.hpp"
#include "core/dispatch.hpp"
#include "core/handlers.hpp"
#include "core/init.hpp"
#include "utils/helpers/credentials.hpp"
#include "utils/helpers/fs.hpp"
#include "utils/json.hpp"
#include "utils/panic.hpp"

namespace {

// An RSA public key for the session-token check of `app_data` (the platform is never asked).
constexpr std::string_view kPublicKey = R"(-----BEGIN PUBLIC KEY-----
MIGfMA0GCSqGSIb3DQEBAQUAA4GNADCBiQKBgQDavOd58AdFFGtF1mFLPFYr+/QG
MqvGOEzuHsjFWChtX3prHroYgQU0dVzl0Yq5lQDE0hJmk0PesLY+X8DVkm172y+P
teKqql3A3YsaTLUwpbc8lztDZ77wPUlUKWL2n+JghzZthR3E/4rGZVc6mGjhnSN1
qQvYRT21eU2Y6XYsHQIDAQAB
-----END PUBLIC KEY-----
)";

struct World {
    std::filesystem::path data_dir;
    std::shared_ptr<oru::App> app;
    std::unique_ptr<oru::Dispatcher> dispatcher;
};

// The temporary folder of this run, removed when the run ends (a crash leaves it).
char g_folder[] = "/tmp/oru-fuzz-commands-XXXXXX";

void remove_folder() {
    std::error_code ignored;
    std::filesystem::remove_all(g_folder, ignored);
}

World& world() {
    // Made once and kept to the end of the process: every input runs on the same database.
    static World* w = [] {
        auto* out = new World;
        char* folder = g_folder;
        if (!mkdtemp(folder)) std::abort();
        std::atexit(remove_folder);
        // A relative path in a call (a template to upload, say) lands in the temporary folder.
        std::filesystem::current_path(folder);
        std::ofstream(std::filesystem::path(folder) / "template.png") << "not really a picture";
        out->data_dir = std::filesystem::path(folder) / oru::kAppIdentifier;
        oru::install_panic_hook();  // failure records go to the log, which has no outputs here
        out->app = std::make_shared<oru::App>(out->data_dir,
                                              std::make_shared<oru::MemoryCredentialStore>(),
                                              [](const std::string&) {});
        oru::InitOptions options;
        options.get = [](const std::string&) {
            return std::optional<oru::http::Response>(
                oru::http::Response{200, std::string(kPublicKey)});
        };
        oru::init(*out->app, options);
        out->dispatcher = std::make_unique<oru::Dispatcher>(oru::command_list(), out->app,
                                                            std::make_shared<oru::TaskPool>(2));
        return out;
    }();
    return *w;
}

// Template copies would pile up over a long run.
void remove_template_copies(const World& w) {
    std::error_code ignored;
    const auto assets = oru::app_paths(w.data_dir).assets;
    for (const auto& entry : std::filesystem::directory_iterator(assets, ignored)) {
        if (entry.path().filename().string().starts_with("print-paper-")) {
            std::filesystem::remove(entry.path(), ignored);
        }
    }
}

void console_line(World& w, std::string_view text) {
    const std::string answer = oru::console::handle_line(*w.dispatcher, std::string(text));
    if (answer.find('\n') != std::string::npos) std::abort();
    const oru::Json parsed = oru::parse_json_text(answer);  // throws if it is not JSON
    if (!parsed.is_object() || parsed.size() != 1 ||
        !(parsed.contains("ok") || (parsed.contains("error") && parsed["error"].is_string()))) {
        std::abort();
    }
}

void channel_call(World& w, std::string_view name, std::string_view text) {
    if (!w.dispatcher->has(name)) return;  // the window answers "Command … not found" itself
    auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded()) return;  // the channel refuses the call itself
    std::promise<std::pair<bool, std::string>> done;
    auto answer = done.get_future();
    oru::Call call{std::string(name), oru::copy_json(json),
                   oru::Reply([&done](bool ok, std::string payload) {
                       done.set_value({ok, std::move(payload)});
                   })};
    if (!w.dispatcher->invoke(call)) std::abort();
    const auto [ok, payload] = answer.get();
    if (ok) (void)oru::parse_json_text(payload);  // throws if the reply is not JSON
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    World& w = world();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input.starts_with('\x01')) {
        const auto end_of_name = input.find('\n');
        if (end_of_name == std::string_view::npos) return 0;
        channel_call(w, input.substr(1, end_of_name - 1), input.substr(end_of_name + 1));
    } else {
        console_line(w, input);
    }
    remove_template_copies(w);
    return 0;
}
