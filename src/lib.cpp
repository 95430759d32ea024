#include "lib.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "context/app_context.hpp"
#include "core/bindings.hpp"
#include "core/dispatch.hpp"
#include "core/handlers.hpp"
#include "core/init.hpp"
#include "desktop/app.hpp"
#include "desktop/channel.hpp"
#include "desktop/plugins.hpp"
#include "desktop/updater.hpp"
#include "update_key.hpp"
#include "utils/helpers/credentials.hpp"
#include "utils/helpers/fs.hpp"
#include "utils/log.hpp"
#include "utils/panic.hpp"

namespace oru {

namespace {

// The command catalogue: the descriptions of every command and record, made from the same list
// as the dispatcher. Nothing at run time reads them; they live until the setup hook returns.
struct Catalogue {
    bindings::TypeRegistry registry;
    std::vector<bindings::CommandDesc> commands;
};

}  // namespace

// The window's channel refuses arguments deeper than the dispatcher takes before any operation
// or command sees them; deeper ones would reach the operations of the plug-ins.
static_assert(desktop::channel::kArgumentDepthLimit == kJsonDepthLimit);

// The commands of the window whose `path` argument names a file to read: in the window only a
// file the user picked in an open dialog of this run (the file plug-in's allow set) is taken.
constexpr std::string_view kPickedFileCommands[] = {"upload_template"};

bool dispatch_window_call(Dispatcher& dispatcher, const desktop::PickedPaths& picked,
                          desktop::Call call) {
    // An unknown name stays unanswered here: the framework answers "Command … not found".
    if (!dispatcher.has(call.name)) return false;
    CallArgs args;
    if (const auto* bytes = call.bytes()) {
        args = Bytes(bytes->begin(), bytes->end());
    } else {
        args = copy_json(call.json());  // without recursion, whatever the depth
    }
    if (std::ranges::find(kPickedFileCommands, call.name) != std::end(kPickedFileCommands)) {
        const Json* json = std::get_if<Json>(&args);
        const auto path = json && json->is_object() ? json->find("path") : Json::const_iterator();
        // A missing or mistyped path is left to the command's own argument check.
        if (json && json->is_object() && path != json->end() && path->is_string()) {
            auto allowed = picked.allowed(path->get<std::string>());
            if (!allowed) {
                call.respond.reject(invalid_args_text(
                    call.name, ArgRefused{"path", "the file was not picked in the open dialog"}));
                return true;
            }
            // The command reads the picked file itself, not another spelling of it.
            std::get<Json>(args)["path"] = allowed->string();
        }
    }
    Call ours{call.name, std::move(args),
              Reply([respond = call.respond](bool ok, std::string payload) mutable {
                  if (ok) {
                      respond.resolve_json(std::move(payload));
                  } else {
                      respond.reject(std::move(payload));
                  }
              })};
    return dispatcher.invoke(ours);
}

desktop::UpdaterOptions update_options(std::string_view api_url) {
    desktop::UpdaterOptions updates;
    updates.endpoints = {update_endpoint(api_url)};
    updates.public_key = std::string_view(ORU_UPDATE_PUBLIC_KEY).empty() ? kBuildUpdatePublicKey
                                                                         : ORU_UPDATE_PUBLIC_KEY;
    // Plain HTTP only to the local platform of a development build; the signature is checked
    // whatever the transport.
    updates.allow_insecure_transport = plain_http_updates_allowed(api_url);
    return updates;
}

void on_second_instance(desktop::App& app, desktop::DeepLinks& links,
                        const std::vector<std::string>& args) {
    links.handle_launch(app, args);
    if (auto* main = app.window("main")) {
        main->focus();
    } else {
        // The window lives as long as the event loop; a hand-over without it is ignored.
        log::logger("oru_lib::lib")->warn("a second launch found no main window");
    }
}

void run(int argc, char** argv) {
    auto catalogue = std::make_unique<Catalogue>();
    catalogue->commands = bindings_builder(catalogue->registry);

    const auto local_data_dir = default_local_data_dir();
    desktop::App* host = nullptr;  // set once the application is built
    auto app = std::make_shared<App>(local_data_dir, std::make_shared<SecretServiceStore>(),
                                     [&host](const std::string& text) {
                                         if (host) host->show_warning(kProductName, text);
                                     });
    auto dispatcher = std::make_shared<Dispatcher>(
        command_list(), app, std::make_shared<TaskPool>(TaskPool::default_threads()));

    auto links = std::make_shared<desktop::DeepLinks>(std::vector<std::string>{kDeepLinkScheme});
    desktop::log::Outputs outputs{local_data_dir / "logs", "oru", {"logs"}, 40000, true};

    auto picked = std::make_shared<desktop::PickedPaths>();

    desktop::Builder builder;
    builder.plugin(desktop::plugins::file_system(picked))
        .plugin(desktop::plugins::http({http_scope()}))
        .plugin(desktop::plugins::shell())
        .plugin(desktop::plugins::dialog(picked))
        .plugin(desktop::plugins::process())
        .plugin(desktop::plugins::deep_link(links))
        .plugin(desktop::plugins::updater(update_options(ORU_API_URL)))
        .plugin(desktop::plugins::single_instance([links](desktop::App& a, desktop::Launch launch) {
            on_second_instance(a, *links, launch.args);
        }))
        .plugin(desktop::plugins::log(outputs, [](const auto& sinks) {
            for (const auto& sink : sinks) log::add_sink(sink);
        }));
    builder.invoke_handler([dispatcher, picked](desktop::Call call) {
        return dispatch_window_call(*dispatcher, *picked, std::move(call));
    });
    builder.on_failure([](std::exception_ptr error) { report_failure(failure_info(error)); });
    builder.setup(
        [app, catalogue = std::shared_ptr<Catalogue>(std::move(catalogue))](desktop::App&) mutable {
            install_panic_hook();
            init(*app);
            catalogue.reset();
        });

    std::unique_ptr<desktop::App> built;
    try {
        built = builder.build(app_context(local_data_dir), argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", kProductName, e.what());
        std::exit(1);
    }
    host = built.get();
    std::exit(built->run());
}

}  // namespace oru
