#include "utils/log.hpp"

#include <algorithm>

#include <spdlog/sinks/sink.h>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace oru::log {

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<std::shared_ptr<spdlog::sinks::sink>> sinks;
    std::unordered_map<std::string, std::shared_ptr<spdlog::logger>> loggers;
};

Registry& registry() {
    static Registry r;
    return r;
}

// A logger passes the lowest level any output takes, and nothing when it has no output, so a
// record no output wants is never formatted.
void fit_level(spdlog::logger& l, const std::vector<std::shared_ptr<spdlog::sinks::sink>>& sinks) {
    auto level = spdlog::level::off;
    for (const auto& sink : sinks) level = std::min(level, sink->level());
    l.set_level(level);
}

}  // namespace

std::shared_ptr<spdlog::logger> logger(const std::string& target) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto& slot = r.loggers[target];
    if (!slot) {
        slot = std::make_shared<spdlog::logger>(target, r.sinks.begin(), r.sinks.end());
        fit_level(*slot, r.sinks);
        slot->flush_on(spdlog::level::warn);
    }
    return slot;
}

void add_sink(std::shared_ptr<spdlog::sinks::sink> sink) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.sinks.push_back(sink);
    for (auto& [_, l] : r.loggers) {
        l->sinks().push_back(sink);
        fit_level(*l, r.sinks);
    }
}

void remove_sink(const std::shared_ptr<spdlog::sinks::sink>& sink) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    std::erase(r.sinks, sink);
    for (auto& [_, l] : r.loggers) {
        std::erase(l->sinks(), sink);
        fit_level(*l, r.sinks);
    }
}

}  // namespace oru::log
