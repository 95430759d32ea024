// Logging: named loggers (the logger's name is the record's target) over one shared set of
// outputs. The host adds its outputs (standard output, the log files); tests add a capture.
// No argument value, token, password, header or body is ever written to a log.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <spdlog/spdlog.h>

namespace oru::log {

// The logger of a target, created on first use with the current outputs.
std::shared_ptr<spdlog::logger> logger(const std::string& target);

// Adds an output to every logger, present and future. Set the output's level before adding it:
// a logger passes the lowest level its outputs take.
void add_sink(std::shared_ptr<spdlog::sinks::sink> sink);
void remove_sink(const std::shared_ptr<spdlog::sinks::sink>& sink);

// `text` with its control characters written escaped ("\n", "\t", "\u001b"): the form in which
// a text that came from outside (a page's argument, a failure's message) reaches a log, so that
// it stays inside its record. The window framework's logs write page texts the same way.
std::string escaped(std::string_view text);

}  // namespace oru::log
