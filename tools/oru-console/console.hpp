// The console's request lines: one JSON request a line in, one answer line out.
#pragma once

#include <string>

#include "core/dispatch.hpp"

namespace oru::console {

// Handles one request line, {"command": NAME, "args": {...}}, through `dispatcher` and waits
// for its answer: {"ok": ANSWER} or {"error": TEXT}, one line. The line is the whole request:
// a NUL byte inside it is refused rather than taken as its end.
std::string handle_line(Dispatcher& dispatcher, const std::string& line);

}  // namespace oru::console
