// Every ready-made plug-in, for the application that registers them. Each is declared in the
// header of what it does, here at the top of desktop/, and built from desktop/plugins/; the names
// of all operations, the framework's own included, are in operations.hpp, and their arguments
// and answers in desktop/README.md.
#pragma once

#include "desktop/deep_link.hpp"
#include "desktop/dialogs.hpp"
#include "desktop/file_access.hpp"
#include "desktop/http.hpp"
#include "desktop/log_plugin.hpp"
#include "desktop/process.hpp"
#include "desktop/shell.hpp"
#include "desktop/single_instance.hpp"
#include "desktop/updater.hpp"
