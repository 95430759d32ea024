// Logging of the framework: named loggers (the name is the record's target) over one shared set
// of outputs, and the standard outputs of an application (standard output plus size-bounded
// rotating files in its log folder). The framework never logs call arguments or replies.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

namespace desktop::log {

// The logger of a target ("desktop::assets", …), made on first use with the current outputs.
std::shared_ptr<spdlog::logger> logger(const std::string& target);

// Adds an output to every logger of the framework, present and future. Set the output's level
// before adding it: a logger passes the lowest level its outputs take.
void add_sink(spdlog::sink_ptr sink);
void remove_sink(const spdlog::sink_ptr& sink);

// Flushes every output (before the process image is replaced or ends abruptly).
void flush();

// The outputs an application usually wants.
struct Outputs {
    std::filesystem::path dir;                  // the log folder, made when missing
    std::string file_name;                      // the default file, "<file_name>.log"
    std::vector<std::string> extra_file_names;  // more files in the same folder, each "<name>.log"
    std::size_t max_file_size = 40000;          // bytes; a full file is rotated, one old copy kept
    bool to_stdout = true;
};

// Makes the outputs (standard output first, then the files in the order given); the caller
// decides where they go (`add_sink`, its own loggers). Throws spdlog::spdlog_ex when a file
// cannot be opened.
std::vector<spdlog::sink_ptr> make_outputs(const Outputs& outputs);

// `page_text` with its control characters written escaped ("\n", "\t", "\u001b"): the form
// in which any text a page supplied (a path, a call name, a URL, a message) reaches a log, so
// that it stays inside its record.
std::string escaped(std::string_view page_text);

// Writes the record a page asks for (`log:write {level, message}`) under the target "webview".
// `level`: "trace", "debug", "info", "warn" or "error". Control characters of the message are
// written escaped ("\n", "\u001b"), so one record stays one line of the log. Throws
// desktop::Error for other arguments.
void write_page_record(const nlohmann::json& args);

}  // namespace desktop::log
