#include "desktop/log.hpp"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

namespace desktop::log {

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<spdlog::sink_ptr> sinks;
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

void add_sink(spdlog::sink_ptr sink) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.sinks.push_back(sink);
    for (auto& [_, l] : r.loggers) l->sinks().push_back(sink);
}

void remove_sink(const spdlog::sink_ptr& sink) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    std::erase(r.sinks, sink);
    for (auto& [_, l] : r.loggers) std::erase(l->sinks(), sink);
}

void flush() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    for (auto& s : r.sinks) s->flush();
}

std::vector<spdlog::sink_ptr> make_outputs(const Outputs& outputs) {
    std::vector<spdlog::sink_ptr> sinks;
    if (outputs.to_stdout) sinks.push_back(std::make_shared<spdlog::sinks::stdout_sink_mt>());
    std::filesystem::create_directories(outputs.dir);
    auto add_file = [&](const std::string& name) {
        auto path = outputs.dir / (name + ".log");
        sinks.push_back(std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
            path.string(), outputs.max_file_size, 1));
    };
    if (!outputs.file_name.empty()) add_file(outputs.file_name);
    for (const auto& name : outputs.extra_file_names) add_file(name);
    for (auto& s : sinks) s->set_level(spdlog::level::trace);
    return sinks;
}

}  // namespace desktop::log
