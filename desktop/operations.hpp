// Every operation a page may call on the host: the framework's own ("app", "window",
// "webview") and those of the ready-made plug-ins, each "<plug-in>:<operation>". This is the one
// list of their names; the tests hold the plug-ins' registrations, desktop/README.md, the
// application's grants and the interface's operation list (ui/src/platform/operations.ts) to it.
// Arguments and answers: desktop/README.md.
#pragma once

#include <string_view>

namespace desktop {

inline constexpr std::string_view kOperations[] = {
    // the framework's own (core_operations.cpp)
    "app:name",
    "app:version",
    "app:identifier",
    "app:framework_version",
    "app:installer_kind",
    "window:close",
    "window:print",
    "webview:create",
    // shell.hpp, process.hpp, deep_link.hpp
    "shell:open",
    "process:exit",
    "process:restart",
    "deep-link:get_current",
    // http.hpp
    "http:fetch",
    "http:cancel",
    // file_access.hpp: paths picked in an open dialog only
    "fs:exists",
    "fs:read_file",
    "fs:read_text_file",
    "fs:read_dir",
    "fs:mkdir",
    "fs:read_text_file_lines",
    "fs:read_text_file_lines_next",
    // dialogs.hpp
    "dialog:open",
    "dialog:save",
    "dialog:message",
    "dialog:ask",
    "dialog:confirm",
    // updater.hpp
    "updater:check",
    "updater:install",
    "updater:download",
    "updater:install_downloaded",
    // log_plugin.hpp
    "log:write",
};

}  // namespace desktop
