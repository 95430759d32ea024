// What is measured: one case per command and situation, each with the call the interface
// makes, the same statements as bare SQL, and the budget it is held to.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bare.hpp"
#include "utils/json.hpp"

namespace oru::bench {

enum class Budget {
    none,        // measured, held only to the dispatcher's overhead
    visit,       // one visit with its tests and results: 2 ms
    patient,     // one patient: 0.1 ms
    first_page,  // first page of a list whose order an index can serve: 50 ms
    by_count,    // lists ordered by a count over all visit tests, statistics, finance: 250 ms
    seed,        // the 332-test catalogue into an empty one: 150 ms
};

double budget_microseconds(Budget budget);  // 0 for none

enum class Data { main, seed };

struct Case {
    std::string name;     // as the table shows it
    std::string command;  // the command called
    Budget budget = Budget::none;
    Data data = Data::main;
    // The call's arguments for run number `n`; `fixed` when they never change.
    std::function<Json(std::uint64_t n)> args;
    bool fixed = true;
    // The statements the command runs, as bare SQL, for run number `n`.
    std::function<void(Statements&, std::uint64_t n)> bare;
    // Work before each run, left out of the time (a row for a deletion to remove).
    std::function<void(BareConnection&, std::uint64_t n)> prepare;
};

// The rows the cases read and write, found in (or added to) the data set.
struct Fixtures {
    std::string last_visit;  // the newest visit's stored time: "now" for the periods
    std::string first_day;   // the first day of the decade, stored form
    std::string patient_id;  // a patient with about ten visits
    std::string visit_id;    // a closed visit with three tests
    std::string test_id;     // the catalogue's largest panel (14 parameters)
    std::int64_t patients_pages = 0;
    // Owned by the benchmarks (ids beginning "bench-"), removed when they end.
    std::string own_patient;
    std::string own_visit;
    std::string own_test;
    std::string own_result;  // a result (parameter copy) of `own_visit`
};

class Environment;
struct DataSetInfo;

// Finds the rows to read in the data set and makes the rows the writes work on (through the
// dispatcher, as the interface would), after removing any left by an interrupted run.
Fixtures make_fixtures(Environment& env, BareConnection& conn, const DataSetInfo& data);

// In the order they run and are reported: reads, then writes, then the seeding. `pages` gives
// a list's `totalPages` for a call's arguments (the deep pages are taken half way down);
// `wanted` leaves out the cases a name filter excludes (before their set-up runs).
std::vector<Case> all_cases(
    const Fixtures& f,
    const std::function<std::int32_t(const std::string& command, const Json& args)>& pages,
    const std::function<bool(const std::string& name)>& wanted);

// Ids of rows the benchmarks own begin with this; `remove_own_rows` deletes them all (and with
// them, through the cascades, whatever hangs on them).
inline constexpr const char* kOwnPrefix = "bench-";
void remove_own_rows(BareConnection& conn);

// A run number not used before in this process, so that every created row has its own id.
std::uint64_t next_run();

}  // namespace oru::bench
