// The closing table: for each case the dispatcher's median, its budget, the bare SQL's median
// and the ratio of the two, with the verdict on both limits.
#pragma once

#include <benchmark/benchmark.h>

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

// Writes the table in Markdown; gives the number of cases over a limit.
int write_summary(std::ostream& out, const std::vector<Case>& cases,
                  const std::map<std::string, double>& medians);

}  // namespace oru::bench
