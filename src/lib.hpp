// The program's start: builds the application on the desktop framework and runs it.
#pragma once

#include <string>
#include <vector>

namespace desktop {
class App;
class DeepLinks;
}  // namespace desktop

namespace oru {

// Builds the catalogue and the dispatcher from the one command list, registers the plug-ins,
// installs the dispatcher and the setup hook, and runs the event loop. Never returns.
[[noreturn]] void run(int argc, char** argv);

// A second start of the program handed its command line to this one: one deep link is passed
// on, then the window "main" comes to the front.
void on_second_instance(desktop::App& app, desktop::DeepLinks& links,
                        const std::vector<std::string>& args);

}  // namespace oru
