#include "utils/log.hpp"

#include <algorithm>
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

}  // namespace

std::shared_ptr<spdlog::logger> logger(const std::string& target) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto& slot = r.loggers[target];
    if (!slot) {
        slot = std::make_shared<spdlog::logger>(target, r.sinks.begin(), r.sinks.end());
        slot->set_level(spdlog::level::trace);
        slot->flush_on(spdlog::level::warn);
    }
    return slot;
}

void add_sink(std::shared_ptr<spdlog::sinks::sink> sink) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.sinks.push_back(sink);
    for (auto& [_, l] : r.loggers) l->sinks().push_back(sink);
}

void remove_sink(const std::shared_ptr<spdlog::sinks::sink>& sink) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    std::erase(r.sinks, sink);
    for (auto& [_, l] : r.loggers) std::erase(l->sinks(), sink);
}

}  // namespace oru::log
