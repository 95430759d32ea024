// "log": the application's log outputs, made while the application is built, and
//   log:write {level, message} -> null; one record under the target "webview"
#pragma once

#include <functional>
#include <vector>

#include <spdlog/spdlog.h>

#include "desktop/app.hpp"
#include "desktop/log.hpp"

namespace desktop::plugins {

// While the application is built: makes `outputs` (empty folder: "<user data
// dir>/<identifier>/logs"; empty file name: the product name), adds them to the framework's
// loggers and hands them to `also` (for the application's own loggers).
using TakeSinks = std::function<void(const std::vector<spdlog::sink_ptr>&)>;
Plugin log(log::Outputs outputs, TakeSinks also = {});

}  // namespace desktop::plugins
