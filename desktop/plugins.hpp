// Ready-made plug-ins. Each is called from pages as "<name>:<operation>" and must be granted
// so (see capabilities.hpp):
//   shell:open            {path: url}  -> null; only absolute http, https, mailto, tel URLs;
//                         its page script hands links with target "_blank" to it
//   process:exit          {code?: int} -> ends the event loop with that code (default 0)
//   process:restart       {}           -> null, then starts the program again
//   deep-link:get_current {}           -> the current links (array of texts) or null
//   http:fetch, http:cancel            requests within the application's URL scope (http.hpp)
//   fs:exists, fs:read_file, fs:read_text_file, fs:read_dir, fs:mkdir, fs:read_text_file_lines,
//   fs:read_text_file_lines_next       paths picked in an open dialog only (file_access.hpp)
//   dialog:open, dialog:save, dialog:message, dialog:ask, dialog:confirm   (dialogs.hpp); its
//                         page script makes the page's alert and confirm native boxes
//   updater:check, updater:download, updater:install_downloaded, updater:install
//                                      self-update (updater.hpp)
//   log:write             {level, message} -> null; one record under the target "webview"
// and a plug-in without operations that does its work while the application is built:
//   single-instance       second launches are handed to the running copy
// The log plug-in also makes the application's log outputs while the application is built.
// The framework's own operations need no plug-in: app:name, app:version, app:identifier,
// app:framework_version, app:installer_kind, window:close (the calling window), window:print
// (the calling window, through the print dialog), webview:create {label, url, title?, width?,
// height?, focus?, center?, maximized?, resizable?}.
// Argument and answer shapes of every operation: desktop/README.md.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <spdlog/spdlog.h>

#include "desktop/app.hpp"
#include "desktop/deep_link.hpp"
#include "desktop/file_access.hpp"
#include "desktop/http.hpp"
#include "desktop/log.hpp"
#include "desktop/single_instance.hpp"
#include "desktop/updater.hpp"

namespace desktop::plugins {

Plugin shell();
Plugin process();
Plugin deep_link(std::shared_ptr<DeepLinks> links);

// Requests to the URLs `options.allow` names (see UrlScope).
Plugin http(HttpOptions options);

// "fs": reads the paths in `picked`, nothing else. Give the same set to `dialog`.
Plugin file_system(std::shared_ptr<PickedPaths> picked);

// "dialog": native dialogs; paths picked in an open dialog are added to `picked`.
Plugin dialog(std::shared_ptr<PickedPaths> picked);

// Self-update from `options.endpoints`, verified against `options.public_key`. While the
// application is built an empty current version becomes the application's, and the options are
// checked (desktop::Error).
Plugin updater(UpdaterOptions options);

// While the application is built: becomes the primary copy, or hands this launch (arguments and
// working folder) to the running copy and ends the process with status 0. In the running copy
// `on_second` runs on the main thread for each later launch. The folder is
// SingleInstance::default_dir(identifier).
using OnSecondLaunch = std::function<void(App&, Launch)>;
Plugin single_instance(OnSecondLaunch on_second);

// While the application is built: makes `outputs` (empty folder: "<user data
// dir>/<identifier>/logs"; empty file name: the product name), adds them to the framework's
// loggers and hands them to `also` (for the application's own loggers).
using TakeSinks = std::function<void(const std::vector<spdlog::sink_ptr>&)>;
Plugin log(log::Outputs outputs, TakeSinks also = {});

}  // namespace desktop::plugins
