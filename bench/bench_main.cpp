// oru-bench: every command family through the real dispatcher on a decade of laboratory data,
// each beside the same statements run as bare SQL, then one table of medians, budgets and
// ratios.
//
//   oru-bench [--data-cache DIR] [--scale full|small] [--table FILE] [--outer-rows FILE]...
//             [benchmark flags]
//
// The data set comes from (or is generated into) DIR/<scale>. The bare side of each case runs
// the statements recorded from the command itself, so both sides run the same texts; a case
// whose bare side strays from them stops the program before anything is measured.
// --outer-rows (repeatable) adds the rows other programs measured to the same table:
// bench/startup.py (the window's start-up and memory beside a bare WebKitGTK window) and
// bench/screens (each screen in the real window, and its memory after every screen).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <fstream>
#include <future>
#include <iostream>
#include <memory>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "bare.hpp"
#include "cases.hpp"
#include "core/task_pool.hpp"
#include "data_set.hpp"
#include "environment.hpp"
#include "statement_log.hpp"
#include "summary.hpp"

namespace {

namespace fs = std::filesystem;
using namespace oru::bench;

struct Options {
    fs::path cache = "build/bench-data";
    std::string scale = "full";
    std::string table;
    std::vector<fs::path> outer_rows;
    std::string filter;  // --benchmark_filter, read before the library takes it

    // Whether a case (by the start of its name) can pass the filter: the library matches an
    // extended regular expression anywhere in the name, and a leading "-" negates it.
    bool wanted(const std::string& name) const {
        if (filter.empty() || filter == "all" || filter == ".") return true;
        const bool negated = filter.front() == '-';
        const std::regex pattern(negated ? filter.substr(1) : filter, std::regex::extended);
        const bool found = std::regex_search(name + " :: dispatcher", pattern) ||
                           std::regex_search(name + " :: bare SQL", pattern) ||
                           std::regex_search(name, pattern);
        return negated ? !std::regex_search(name, pattern) : found;
    }
};

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--data-cache" && i + 1 < argc) {
            options.cache = argv[++i];
        } else if (arg == "--scale" && i + 1 < argc) {
            options.scale = argv[++i];
        } else if (arg == "--table" && i + 1 < argc) {
            options.table = argv[++i];
        } else if (arg == "--outer-rows" && i + 1 < argc) {
            options.outer_rows.emplace_back(argv[++i]);
        } else {
            return false;
        }
    }
    return true;
}

std::atomic<bool> failed{false};

constexpr const char* kHandOff = "reference: worker hand-off without a command";

std::int32_t total_pages(Environment& env, const std::string& command, const oru::Json& args) {
    return oru::Json::parse(env.must(command, args)).at("totalPages").get<std::int32_t>();
}

int run(const Options& options) {
    const auto scale = scale_named(options.scale);
    if (!scale) {
        std::fprintf(stderr, "unknown scale: %s (full or small)\n", options.scale.c_str());
        return 2;
    }
    std::vector<OuterRow> outer;
    for (const auto& file : options.outer_rows) {
        auto rows = read_outer_rows(file);
        outer.insert(outer.end(), rows.begin(), rows.end());
    }
    const DataSetInfo data = ensure_data_set(options.cache, *scale, std::cerr);
    std::cerr << "data set: " << data.patients << " patients, " << data.visits << " visits, "
              << data.visit_tests << " visit tests, " << data.results << " results; newest visit "
              << data.last_visit << std::endl;
    // The seeding starts from an empty catalogue in a database of its own.
    const fs::path seed_dir = options.cache / "seed-scratch";
    fs::remove_all(seed_dir);

    // 1. Record the statements of every case's command.
    std::vector<Case> cases;
    std::vector<std::vector<std::string>> recorded;
    {
        StatementLog log;
        Environment main_env(data.local_data_dir);
        Environment seed_env(seed_dir);
        BareConnection main_conn(main_env.database_file().string());
        BareConnection seed_conn(seed_env.database_file().string());
        const Fixtures fixtures = make_fixtures(main_env, main_conn, data);
        cases = all_cases(
            fixtures,
            [&](const std::string& command, const oru::Json& args) {
                return total_pages(main_env, command, args);
            },
            [&](const std::string& name) { return options.wanted(name); });
        for (const auto& c : cases) {
            Environment& env = c.data == Data::main ? main_env : seed_env;
            BareConnection& conn = c.data == Data::main ? main_conn : seed_conn;
            const auto n = next_run();
            if (c.prepare) c.prepare(conn, n);
            Answer answer;
            recorded.push_back(log.record([&] { answer = env.call(c.command, c.args(n)); }));
            if (!answer.ok) {
                std::cerr << c.name << ": the command failed: " << answer.payload << std::endl;
                return 1;
            }
        }
    }

    // 2. Open the data anew, untraced, and prove each bare side runs exactly those statements.
    Environment main_env(data.local_data_dir);
    Environment seed_env(seed_dir);
    BareConnection main_conn(main_env.database_file().string());
    BareConnection seed_conn(seed_env.database_file().string());
    std::vector<std::unique_ptr<Statements>> statements;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        BareConnection& conn = c.data == Data::main ? main_conn : seed_conn;
        statements.push_back(std::make_unique<Statements>(conn, recorded[i]));
        const auto n = next_run();
        if (c.prepare) c.prepare(conn, n);
        statements.back()->begin_check();
        c.bare(*statements.back(), n);
        if (const auto why = statements.back()->end_check(); !why.empty()) {
            std::cerr << c.name << ": the bare SQL is not the command's: " << why << std::endl;
            for (const auto& t : recorded[i]) std::cerr << "  recorded: [" << t << "]" << std::endl;
            return 1;
        }
    }

    // 3. Measure.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        Environment& env = c.data == Data::main ? main_env : seed_env;
        BareConnection& conn = c.data == Data::main ? main_conn : seed_conn;
        Statements& st = *statements[i];
        const oru::Json fixed_args = c.fixed ? c.args(0) : oru::Json();
        benchmark::RegisterBenchmark(dispatch_name(c).c_str(),
                                     [&c, &env, &conn, fixed_args](benchmark::State& state) {
                                         for (auto _ : state) {
                                             const auto n = next_run();
                                             if (c.prepare) {
                                                 state.PauseTiming();
                                                 c.prepare(conn, n);
                                                 state.ResumeTiming();
                                             }
                                             const Answer answer = env.call(
                                                 c.command, c.fixed ? fixed_args : c.args(n));
                                             if (!answer.ok) {
                                                 failed = true;
                                                 state.SkipWithError(answer.payload.c_str());
                                                 break;
                                             }
                                         }
                                     })
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(bare_name(c).c_str(),
                                     [&c, &conn, &st](benchmark::State& state) {
                                         for (auto _ : state) {
                                             const auto n = next_run();
                                             if (c.prepare) {
                                                 state.PauseTiming();
                                                 c.prepare(conn, n);
                                                 state.ResumeTiming();
                                             }
                                             try {
                                                 c.bare(st, n);
                                             } catch (const std::exception& e) {
                                                 failed = true;
                                                 state.SkipWithError(e.what());
                                                 break;
                                             }
                                         }
                                     })
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond);
    }
    // The worker hand-off alone (a task spawned and its answer awaited, no command): the part
    // of the dispatcher's cost that is the machine's thread wake-up, twice a call.
    auto workers = std::make_shared<oru::TaskPool>(oru::TaskPool::default_threads());
    benchmark::RegisterBenchmark(kHandOff,
                                 [workers](benchmark::State& state) {
                                     for (auto _ : state) {
                                         std::promise<int> done;
                                         auto answer = done.get_future();
                                         workers->spawn([&done] { done.set_value(1); });
                                         benchmark::DoNotOptimize(answer.get());
                                     }
                                 })
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    remove_own_rows(main_conn);

    std::cout << "\nData: " << data.patients << " patients, " << data.visits << " visits, "
              << data.visit_tests << " visit tests, " << data.results << " results (scale "
              << scale->name << "). Medians of real time per call.\n";
    const int over = write_summary(std::cout, cases, reporter.medians(), outer);
    if (!options.table.empty()) {
        std::ofstream out(options.table, std::ios::trunc);
        write_summary(out, cases, reporter.medians(), outer);
    }
    std::cout << "\n" << over << " of " << cases.size() + outer.size() << " rows over a limit.\n";
    if (const auto h = reporter.medians().find(kHandOff); h != reporter.medians().end()) {
        std::cout << "A task handed to a worker thread and its answer awaited, with no command, "
                     "takes "
                  << static_cast<int>(h->second + 0.5) << " µs here.\n";
    }
    if (outer.empty()) {
        std::cout << "Not measured in this run: the window's start-up, its screens and memory "
                     "(scripts/bench measures them with bench/startup.py and bench/screens).\n";
    } else {
        std::cout << "The window's start-up and memory: bench/startup.py, beside a bare "
                     "WebKitGTK window under Xvfb; the screens: bench/screens, in the real "
                     "window on the same data.\n";
    }
    return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with("--benchmark_filter=")) {
            options.filter =
                std::string(arg.substr(std::string_view("--benchmark_filter=").size()));
        }
    }
    benchmark::Initialize(&argc, argv);
    if (!parse(argc, argv, options)) {
        std::fputs(
            "usage: oru-bench [--data-cache DIR] [--scale full|small] [--table FILE] "
            "[--outer-rows FILE]... [--benchmark_... flags]\n",
            stderr);
        return 2;
    }
    try {
        return run(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "oru-bench: %s\n", e.what());
        return 1;
    }
}
