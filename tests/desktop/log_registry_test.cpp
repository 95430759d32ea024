// The shared log registry cases (tests/log_registry_cases.hpp) over the framework's registry.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "../log_registry_cases.hpp"
#include "desktop/log.hpp"

namespace log_registry_cases {
namespace {

// Adapts desktop::log's free functions to the static interface the typed LogRegistry cases call,
// forwarding each argument unchanged.
struct FrameworkLog {
    static std::shared_ptr<spdlog::logger> logger(const std::string& target) {
        return desktop::log::logger(target);
    }
    static void add_sink(spdlog::sink_ptr sink) { desktop::log::add_sink(std::move(sink)); }
    static void remove_sink(const spdlog::sink_ptr& sink) { desktop::log::remove_sink(sink); }
    static std::string escaped(std::string_view text) { return desktop::log::escaped(text); }
};

// Runs every typed LogRegistry case with FrameworkLog as the type, under the prefix Framework.
INSTANTIATE_TYPED_TEST_SUITE_P(Framework, LogRegistry, FrameworkLog);

}  // namespace
}  // namespace log_registry_cases
