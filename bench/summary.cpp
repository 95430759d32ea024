/*
 * Collects benchmark medians while the console reporter prints, reads extra measured rows from a
 * JSON file, and writes one Markdown table that judges each row against its budget and its bare
 * yardstick. MedianReporter fills medians_ keyed by benchmark name. write_summary takes such a
 * map, looks each case up under the dispatcher and bare-SQL names built by dispatch_name and
 * bare_name, appends the file's rows, and returns how many rows got a failing verdict.
 */
#include "summary.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "utils/json.hpp"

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

// A unit outside the four listed falls through the switch and is returned unchanged.
double to_microseconds(double value, benchmark::TimeUnit unit) {
    switch (unit) {
        case benchmark::kNanosecond:
            return value / 1'000;
        case benchmark::kMicrosecond:
            return value;
        case benchmark::kMillisecond:
            return value * 1'000;
        case benchmark::kSecond:
            return value * 1'000'000;
    }
    return value;
}

// Memory figures arrive in KiB: 2048 gives "2.0 MiB".
std::string memory_text(double kib) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", kib / 1024);
    return text;
}

// Seconds are scaled to microseconds for duration_text; any other unit is treated as KiB.
std::string outer_text(const OuterRow& row, double value) {
    return row.unit == OuterRow::Unit::seconds ? duration_text(value * 1'000'000)
                                               : memory_text(value);
}

// The benchmark's own name, without what the library appends to it.
std::string base_name(const benchmark::BenchmarkReporter::Run& run) {
    std::string name = run.run_name.function_name;
    return name;
}

}  // namespace

void MedianReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const auto& run : runs) {
        // Failed runs are skipped before either branch.
        if (run.error_occurred) continue;
        const double us = to_microseconds(run.GetAdjustedRealTime(), run.time_unit);
        // A median aggregate always overwrites the entry, while a single-repetition iteration only
        // emplaces, so it fills a name that has no entry yet and never replaces one.
        if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
            medians_[base_name(run)] = us;
        } else if (run.run_type == Run::RT_Iteration && run.repetitions <= 1) {
            medians_.emplace(base_name(run), us);
        }
    }
    // Forwarded afterwards so the console output is unchanged.
    ConsoleReporter::ReportRuns(runs);
}

std::string dispatch_name(const Case& c) {
    return c.name + " :: dispatcher";
}
std::string bare_name(const Case& c) {
    return c.name + " :: bare SQL";
}

std::vector<OuterRow> read_outer_rows(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::vector<OuterRow> rows;
    try {
        const auto doc = Json::parse(in);
        for (const auto& r : doc.at("rows")) {
            OuterRow row;
            row.name = r.at("name").get<std::string>();
            const auto kind = r.at("kind").get<std::string>();
            if (kind != "seconds" && kind != "kibibytes") throw std::runtime_error("kind " + kind);
            row.unit = kind == "seconds" ? OuterRow::Unit::seconds : OuterRow::Unit::kibibytes;
            row.median = r.at("median").get<double>();
            // Absent optional figures default to 0, which the rest of the code reads as no
            // yardstick or no budget.
            row.bare = r.value("bare", 0.0);
            row.budget_ratio = r.value("budget_ratio", 0.0);
            row.budget = r.value("budget", 0.0);
            // Written as !(x >= 0) so that a NaN is refused along with negatives.
            if (!(row.median >= 0) || !(row.bare >= 0) || !(row.budget_ratio >= 0) ||
                !(row.budget >= 0))
                throw std::runtime_error("a negative figure");
            if (row.budget_ratio > 0 && !(row.bare > 0))
                throw std::runtime_error("a budget as a multiple of no yardstick");
            if (row.budget_ratio > 0 && row.budget > 0)
                throw std::runtime_error("two budgets in one row");
            rows.push_back(std::move(row));
        }
    } catch (const std::exception& e) {
        // Missing keys and wrong types thrown by the JSON library land here too and come out as
        // one error naming the file.
        throw std::runtime_error(file.string() + " is not a table of rows: " + e.what());
    }
    return rows;
}

int write_summary(std::ostream& out, const std::vector<Case>& cases,
                  const std::map<std::string, double>& medians,
                  const std::vector<OuterRow>& outer) {
    int over = 0;
    // "bare": the same statements as bare SQL; for the window's rows, a bare WebKitGTK window.
    out << "\n| command | median | budget | bare | ratio | added | verdict |\n"
        << "|---|---:|---:|---:|---:|---:|---|\n";
    for (const auto& c : cases) {
        const auto d = medians.find(dispatch_name(c));
        const auto b = medians.find(bare_name(c));
        // A case with no dispatcher median is left out of the table; one with no bare median keeps
        // dashes for bare, ratio and added, and can only fail its budget.
        if (d == medians.end()) continue;
        const double dispatch = d->second;
        const double budget = budget_microseconds(c.budget);
        std::string verdict;
        if (budget > 0 && dispatch > budget) verdict += "over budget";
        std::string bare = "–";
        std::string ratio = "–";
        std::string added = "–";
        if (b != medians.end()) {
            // Worked overhead limit: with bare SQL at 10 µs the limit is max(15, 30) = 30 µs, so
            // 31 µs is flagged; at 100 µs it is max(150, 120) = 150 µs.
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
        // A row counts once towards the returned total even when it is both over budget and over
        // the overhead limit.
        if (!verdict.empty()) ++over;
        out << "| " << c.name << " | " << duration_text(dispatch) << " | "
            << (budget > 0 ? "≤ " + duration_text(budget) : std::string("–")) << " | " << bare
            << " | " << ratio << " | " << added << " | " << (verdict.empty() ? "ok" : verdict)
            << " |\n";
    }
    for (const auto& row : outer) {
        const bool yardstick = row.bare > 0;
        const double ratio = yardstick ? row.median / row.bare : 0;
        std::string budget = "–";
        std::string verdict = "–";
        // Outer rows are judged only when they carry a budget: a ratio budget compares median over
        // bare, an absolute one compares the median in the row's own unit, and rows with neither
        // never add to the total.
        if (row.budget_ratio > 0 || row.budget > 0) {
            const bool ok =
                row.budget_ratio > 0 ? ratio <= row.budget_ratio : row.median <= row.budget;
            if (!ok) ++over;
            verdict = ok ? "ok" : "over budget";
            char text[32];
            if (row.budget_ratio > 0) {
                std::snprintf(text, sizeof text, "≤ %g× bare", row.budget_ratio);
                budget = text;
            } else {
                budget = "≤ " + outer_text(row, row.budget);
            }
        }
        std::string ratio_text = "–";
        if (yardstick) {
            char text[32];
            std::snprintf(text, sizeof text, "%.2f×", ratio);
            ratio_text = text;
        }
        out << "| " << row.name << " | " << outer_text(row, row.median) << " | " << budget << " | "
            << (yardstick ? outer_text(row, row.bare) : "–") << " | " << ratio_text << " | "
            << (yardstick ? outer_text(row, std::max(0.0, row.median - row.bare)) : "–") << " | "
            << verdict << " |\n";
    }
    return over;
}

}  // namespace oru::bench
