// The program's start: builds the application on the desktop framework and runs it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace desktop {
class App;
class DeepLinks;
class PickedPaths;
struct Call;
struct UpdaterOptions;
}  // namespace desktop

namespace oru {

// Builds the catalogue and the dispatcher from the one command list, registers the plug-ins,
// installs the dispatcher and the setup hook, and runs the event loop. Never returns.
[[noreturn]] void run(int argc, char** argv);

class Dispatcher;

// Hands a window's call to the dispatcher; the reply goes back through the call's responder.
// A command that reads a file the page names takes only a file in `picked` (refused otherwise
// with "invalid args `path` …"). False for a name that is not a command.
bool dispatch_window_call(Dispatcher& dispatcher, const desktop::PickedPaths& picked,
                          desktop::Call call);

// The updater's settings for the platform at `api_url` (the build's own in `run`): its update
// endpoint and the compiled-in public key; plain HTTP is allowed only to the local platform of
// a development build.
desktop::UpdaterOptions update_options(std::string_view api_url);

// A second start of the program handed its command line to this one: one deep link is passed
// on, then the window "main" comes to the front.
void on_second_instance(desktop::App& app, desktop::DeepLinks& links,
                        const std::vector<std::string>& args);

}  // namespace oru
