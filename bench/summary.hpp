// The closing table: for each case the dispatcher's median, its budget, the bare SQL's median
// and the ratio of the two, with the verdict on both limits; then the rows measured outside this
// program (the window's start-up and memory), each judged as a multiple of its yardstick.
#pragma once

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "cases.hpp"

namespace oru::bench {

// Keeps each benchmark's median real time per iteration (or its only run's time when it ran
// once) while printing as the console reporter does.
class MedianReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override;
    // Microseconds, by benchmark name; absent when the benchmark did not run.
    const std::map<std::string, double>& medians() const { return medians_; }

  private:
    std::map<std::string, double> medians_;
};

// The benchmark names of a case's two sides.
std::string dispatch_name(const Case& c);
std::string bare_name(const Case& c);

// A row measured by another program (bench/startup.py, bench/screens): the median and its
// budget, either as a multiple of a yardstick measured beside it (a bare WebKitGTK window) or as
// a figure of its own; a row may have neither (it is shown, not judged).
struct OuterRow {
    enum class Unit { seconds, kibibytes };
    std::string name;
    Unit unit = Unit::seconds;
    double median = 0;
    double bare = 0;          // the yardstick's median; 0 when there is none
    double budget_ratio = 0;  // the budget as a multiple of `bare`; 0 when none
    double budget = 0;        // the budget in the row's unit; 0 when none
};

// Reads the rows written by startup.py (--rows) or bench/screens; throws std::runtime_error when
// the file cannot be read or is not in that form.
std::vector<OuterRow> read_outer_rows(const std::filesystem::path& file);

// Writes the table in Markdown; gives the number of rows over a limit.
int write_summary(std::ostream& out, const std::vector<Case>& cases,
                  const std::map<std::string, double>& medians,
                  const std::vector<OuterRow>& outer = {});

}  // namespace oru::bench
