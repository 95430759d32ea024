// Records the texts of the statements that connections run, so that the bare-SQL side of a
// benchmark runs exactly the statements the command ran, in the same order. Connections opened
// while recording is installed carry a trace hook; the benchmarks themselves run on
// connections opened after it is removed.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace oru::bench {

class StatementLog {
  public:
    // Every connection opened from now on reports its statements here.
    StatementLog();
    // Connections opened from now on are left alone (those opened before keep their hook).
    ~StatementLog();
    StatementLog(const StatementLog&) = delete;
    StatementLog& operator=(const StatementLog&) = delete;

    // The statements `run` made the traced connections run, in order, without the pool's
    // liveness probe ("SELECT 1") and the pragmas of a connection being opened.
    std::vector<std::string> record(const std::function<void()>& run);
};

}  // namespace oru::bench
