#include "summary.hpp"

#include <algorithm>
#include <cstdio>

namespace oru::bench {

namespace {

std::string duration_text(double us) {
    char text[32];
    if (us < 1'000) {
        std::snprintf(text, sizeof text, "%.1f µs", us);
    } else if (us < 1'000'000) {
        std::snprintf(text, sizeof text, "%.2f ms", us / 1'000);
    } else {
        std::snprintf(text, sizeof text, "%.2f s", us / 1'000'000);
    }
    return text;
}

double to_microseconds(double value, benchmark::TimeUnit unit) {
    switch (unit) {
        case benchmark::kNanosecond: return value / 1'000;
        case benchmark::kMicrosecond: return value;
        case benchmark::kMillisecond: return value * 1'000;
        case benchmark::kSecond: return value * 1'000'000;
    }
    return value;
}

// The benchmark's own name, without what the library appends to it.
std::string base_name(const benchmark::BenchmarkReporter::Run& run) {
    std::string name = run.run_name.function_name;
    return name;
}

}  // namespace

void MedianReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const auto& run : runs) {
        if (run.error_occurred) continue;
        const double us = to_microseconds(run.GetAdjustedRealTime(), run.time_unit);
        if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
            medians_[base_name(run)] = us;
        } else if (run.run_type == Run::RT_Iteration && run.repetitions <= 1) {
            medians_.emplace(base_name(run), us);
        }
    }
    ConsoleReporter::ReportRuns(runs);
}

std::string dispatch_name(const Case& c) { return c.name + " :: dispatcher"; }
std::string bare_name(const Case& c) { return c.name + " :: bare SQL"; }

int write_summary(std::ostream& out, const std::vector<Case>& cases,
                  const std::map<std::string, double>& medians) {
    int over = 0;
    out << "\n| command | median | budget | bare SQL | ratio | added | verdict |\n"
        << "|---|---:|---:|---:|---:|---:|---|\n";
    for (const auto& c : cases) {
        const auto d = medians.find(dispatch_name(c));
        const auto b = medians.find(bare_name(c));
        if (d == medians.end()) continue;
        const double dispatch = d->second;
        const double budget = budget_microseconds(c.budget);
        std::string verdict;
        if (budget > 0 && dispatch > budget) verdict += "over budget";
        std::string bare = "–";
        std::string ratio = "–";
        std::string added = "–";
        if (b != medians.end()) {
            const double sql = b->second;
            bare = duration_text(sql);
            char text[32];
            std::snprintf(text, sizeof text, "%.2f×", dispatch / sql);
            ratio = text;
            added = duration_text(std::max(0.0, dispatch - sql));
            // The dispatcher may take 1.5 times the bare SQL, or 20 µs more, whichever is more.
            if (dispatch > std::max(1.5 * sql, sql + 20.0)) {
                verdict += verdict.empty() ? "overhead" : ", overhead";
            }
        }
        if (!verdict.empty()) ++over;
        out << "| " << c.name << " | " << duration_text(dispatch) << " | "
            << (budget > 0 ? "≤ " + duration_text(budget) : std::string("–")) << " | " << bare
            << " | " << ratio << " | " << added << " | " << (verdict.empty() ? "ok" : verdict)
            << " |\n";
    }
    return over;
}

}  // namespace oru::bench
