/*
 * Keeps one process-wide list of outputs and one logger per target, both guarded by a single
 * mutex. A logger is made on its first request with the outputs present at that moment. Adding or
 * removing an output changes every logger already made and refits its level. `escaped` turns
 * control characters into visible escapes so that a text cannot break out of its record.
 */
#include "utils/log.hpp"

#include <algorithm>
#include <cstdio>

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
    // A function-local static is built on first call, and that first build is thread-safe.
    static Registry r;
    return r;
}

// A logger passes the lowest level any output takes, and nothing when it has no output, so a
// record no output wants is never formatted.
void fit_level(spdlog::logger& l, const std::vector<std::shared_ptr<spdlog::sinks::sink>>& sinks) {
    // Starting at `off` means a logger with no outputs passes nothing; outputs at info and warn
    // give info.
    auto level = spdlog::level::off;
    for (const auto& sink : sinks) level = std::min(level, sink->level());
    l.set_level(level);
}

}  // namespace

std::shared_ptr<spdlog::logger> logger(const std::string& target) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // `operator[]` adds an empty pointer for a new target, which is filled below; every later call
    // returns that same logger.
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
    // `std::erase` drops every copy of this output, and each logger's level is then refit to the
    // outputs that remain.
    std::erase(r.sinks, sink);
    for (auto& [_, l] : r.loggers) {
        std::erase(l->sinks(), sink);
        fit_level(*l, r.sinks);
    }
}

std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (u < 0x20 || u == 0x7f) {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", u);
            out += code;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace oru::log
