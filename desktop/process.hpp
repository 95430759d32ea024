// "process": the program's own process.
//   process:exit {code?: int} -> null; ends the event loop with that code (default 0)
//   process:restart {}        -> null, then starts the program again
#pragma once

#include "desktop/app.hpp"

namespace desktop::plugins {

Plugin process();

}  // namespace desktop::plugins
