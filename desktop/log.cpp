/*
 * Keeps one process-wide registry of named spdlog loggers and the outputs they all share. `logger`
 * makes a logger on first request with the current outputs. `add_sink` and `remove_sink` change
 * the registry's list and each existing logger's own list under the same lock, then refit that
 * logger's level to its outputs. `make_outputs` only builds sinks, which take effect once given to
 * `add_sink`.
 */
#include "desktop/log.hpp"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include <cstdio>

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include "desktop/error.hpp"

namespace desktop::log {

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<spdlog::sink_ptr> sinks;
    std::unordered_map<std::string, std::shared_ptr<spdlog::logger>> loggers;
};

// A function-local static, so the registry is built on first use by whichever function runs first.
Registry& registry() {
    static Registry r;
    return r;
}

// A logger passes the lowest level any output takes, and nothing when it has no output, so a
// record no output wants is never formatted.
void fit_level(spdlog::logger& l, const std::vector<spdlog::sink_ptr>& sinks) {
    // Starts at off, so with no outputs nothing passes; outputs at info and debug give debug.
    auto level = spdlog::level::off;
    for (const auto& sink : sinks) level = std::min(level, sink->level());
    l.set_level(level);
}

}  // namespace

std::shared_ptr<spdlog::logger> logger(const std::string& target) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // operator[] inserts an empty pointer for a new target, which the branch fills; later calls
    // for that target return the same logger.
    auto& slot = r.loggers[target];
    if (!slot) {
        slot = std::make_shared<spdlog::logger>(target, r.sinks.begin(), r.sinks.end());
        fit_level(*slot, r.sinks);
        // Records at warn or above are flushed at once.
        slot->flush_on(spdlog::level::warn);
    }
    return slot;
}

void add_sink(spdlog::sink_ptr sink) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.sinks.push_back(sink);
    for (auto& [_, l] : r.loggers) {
        // A logger copied the sink list when it was made, so each existing logger needs the new
        // output added to its own list.
        l->sinks().push_back(sink);
        fit_level(*l, r.sinks);
    }
}

void remove_sink(const spdlog::sink_ptr& sink) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    std::erase(r.sinks, sink);
    for (auto& [_, l] : r.loggers) {
        std::erase(l->sinks(), sink);
        fit_level(*l, r.sinks);
    }
}

void flush() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    for (auto& s : r.sinks) s->flush();
}

std::vector<spdlog::sink_ptr> make_outputs(const Outputs& outputs) {
    std::vector<spdlog::sink_ptr> sinks;
    if (outputs.to_stdout) sinks.push_back(std::make_shared<spdlog::sinks::stdout_sink_mt>());
    // create_directories does nothing for an existing folder and throws
    // std::filesystem::filesystem_error when it cannot make one.
    std::filesystem::create_directories(outputs.dir);
    auto add_file = [&](const std::string& name) {
        auto path = outputs.dir / (name + ".log");
        sinks.push_back(std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
            path.string(), outputs.max_file_size, 1));
    };
    if (!outputs.file_name.empty()) add_file(outputs.file_name);
    for (const auto& name : outputs.extra_file_names) add_file(name);
    // Every output takes every level, so once these are added the loggers pass trace records.
    for (auto& s : sinks) s->set_level(spdlog::level::trace);
    return sinks;
}

std::string escaped(std::string_view page_text) {
    std::string text;
    text.reserve(page_text.size());
    for (char c : page_text) {
        auto u = static_cast<unsigned char>(c);
        if (c == '\n') {
            text += "\\n";
        } else if (c == '\r') {
            text += "\\r";
        } else if (c == '\t') {
            text += "\\t";
        } else if (u < 0x20 || u == 0x7f) {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", u);
            text += code;
        } else {
            // Bytes from 0x80 up pass unchanged, so UTF-8 sequences stay whole.
            text += c;
        }
    }
    return text;
}

void write_page_record(const nlohmann::json& args) {
    static const std::pair<const char*, spdlog::level::level_enum> kLevels[] = {
        {"trace", spdlog::level::trace},
        {"debug", spdlog::level::debug},
        {"info", spdlog::level::info},
        {"warn", spdlog::level::warn},
        {"error", spdlog::level::err}};
    if (!args.is_object() || !args.contains("message") || !args.at("message").is_string())
        throw Error("invalid arguments of log:write: `message` is missing");
    auto level = args.find("level");
    if (level == args.end() || !level->is_string())
        throw Error("invalid arguments of log:write: `level` is missing");
    // A json value equals a C string only when it is a string with the same text, so "Warn" or
    // "warning" is refused.
    const auto* known = std::find_if(std::begin(kLevels), std::end(kLevels),
                                     [&](const auto& l) { return *level == l.first; });
    if (known == std::end(kLevels))
        throw Error(
            "invalid arguments of log:write: `level` is not trace, debug, info, warn or error");
    // The message is an argument of "{}", so braces in page text are not read as format fields.
    logger("webview")->log(known->second, "{}",
                           escaped(args.at("message").get_ref<const std::string&>()));
}

}  // namespace desktop::log
