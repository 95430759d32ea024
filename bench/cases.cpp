/*
 * Builds the benchmark cases. Each case pairs a dispatcher command with its arguments for a run
 * number, and a bare-SQL half that replays the command's recorded statements by index through
 * Statements. Some cases also have a prepare step that inserts, outside the timing, the row that
 * the run consumes. make_fixtures first deletes rows from earlier runs. It then picks existing ids
 * from the data set and creates one patient, visit and test of its own through the dispatcher.
 * all_cases keeps only the cases whose names pass `wanted`. next_run supplies run numbers, from
 * which the write cases derive fresh ids so that repeated runs never collide.
 */
#include "cases.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <random>
#include <stdexcept>
#include <tuple>

#include "catalogue.hpp"
#include "data_set.hpp"
#include "environment.hpp"
#include "instants.hpp"
#include "random.hpp"
#include "utils/helpers/datetime.hpp"
#include "utils/types.hpp"

namespace oru::bench {

namespace {

using Values = std::vector<db::Value>;

Random& ids() {
    // There is one generator per thread, seeded from random_device. The bare side of
    // visits_add_test draws its new row ids from it.
    static thread_local Random random(std::random_device{}());
    return random;
}

std::string own(std::string_view kind, std::uint64_t n) {
    // The id is the prefix, the kind, a dash and the run number. For example, kind "vt" and n 12
    // gives the prefix followed by "vt-12".
    return std::string(kOwnPrefix) + std::string(kind) + "-" + std::to_string(n);
}

// --- periods -------------------------------------------------------------------------------

struct Period {
    std::string from;
    std::string to;
};

Json duration_json(const Period& p) {
    return Json{{"from", p.from}, {"to", p.to}};
}

// The span of `days` days that ends at `end` (seconds), and the one before it.
Period ending(std::int64_t end, std::int64_t days, std::int64_t back = 0) {
    // `back` steps whole spans into the past. With days 30 and back 1, the span runs from 60 to 30
    // days before `end`, which is the month before the last one.
    const std::int64_t to = end - back * days * kDay;
    return {stored(to - days * kDay).str(), stored(to).str()};
}

// --- the cases' bare halves, by list ---------------------------------------------------------

void bare_patients_list(Statements& st, const std::string& search, std::int32_t page) {
    // The name matches anywhere, while the phone number matches only as a prefix. For example,
    // "0770" gives "%0770%" and "0770%".
    const std::string name = "%" + search + "%";
    const std::string phone = search + "%";
    // Statement 0 takes the two filters plus an offset and a row count. Statement 1 takes only the
    // two filters.
    st.run(0, db::params(name, phone, page_offset(page), kPageRows));
    st.run(1, db::params(name, phone));
}

void bare_tests_list(Statements& st, const std::string& search, std::int32_t page) {
    st.run(0, db::params(search, page_offset(page), kPageRows));
    st.run(1, db::params(search));
}

Values visits_values(const std::string& status, const std::string& search,
                     const std::optional<Period>& period) {
    // The order of the values must match the placeholders of the recorded statement. Status and
    // search come first, and a period appends its two bounds.
    auto values = db::params(status, "%" + search + "%");
    if (period) {
        values.push_back(db::to_value(period->from));
        values.push_back(db::to_value(period->to));
    }
    return values;
}

void bare_finance(Statements& st, const std::vector<std::pair<Period, Period>>& queries) {
    // For each query, statement 0 runs for the current period and then for the compared one, and
    // statement 2 runs for the current period only. The check proves that this is the command's
    // order.
    for (const auto& [current, compared] : queries) {
        st.run(0, db::params(current.from, current.to));
        st.run(0, db::params(compared.from, compared.to));
        st.run(2, db::params(current.from, current.to));
    }
}

Json finance_args(const std::vector<std::tuple<std::string, Period, Period>>& queries) {
    Json list = Json::array();
    for (const auto& [key, current, compared] : queries) {
        list.push_back({{"key", key},
                        {"duration", duration_json(current)},
                        {"comparedTo", duration_json(compared)}});
    }
    return Json{{"queries", list}};
}

// --- writes -----------------------------------------------------------------------------------

Json patient_data(const std::string& id, const std::string& name) {
    // Only the id and the name vary. The other fields stay fixed, so every run writes rows of the
    // same size.
    return Json{{"id", id},
                {"name", name},
                {"gender", "Female"},
                {"birthDate", "1990-05-01T00:00:00+03:00"},
                {"address", "Baghdad, Karrada"},
                {"phoneNumber", "07701234567"},
                {"maritalStatus", "Married"},
                {"job", "Teacher"},
                {"bloodType", "A+"},
                {"isSmoker", "No"},
                {"isAlcoholic", "No"}};
}

Values patient_values(const Json& d) {
    // As the register stores them: the birth date in the stored form.
    return db::params(d["name"].get<std::string>(), d["gender"].get<std::string>(),
                      std::string("1990-04-30T21:00:00+00:00"), d["address"].get<std::string>(),
                      d["phoneNumber"].get<std::string>(), d["maritalStatus"].get<std::string>(),
                      d["job"].get<std::string>(), d["bloodType"].get<std::string>(),
                      d["isSmoker"].get<std::string>(), d["isAlcoholic"].get<std::string>());
}

Json test_data(const std::string& id, const std::string& name, std::uint64_t n) {
    Json parameters = Json::array();
    // The three numeric parameters take ids derived from n. With n 7, they end in "tp-7-1" to
    // "tp-7-3", and each has a normal range of 1.5 to 4.5.
    for (int k = 1; k <= 3; ++k) {
        parameters.push_back({{"id", own("tp", n) + "-" + std::to_string(k)},
                              {"fieldType", "Numeric"},
                              {"name", "Component " + std::to_string(k)},
                              {"unit", "mg/dL"},
                              {"normal", {{"min", 1.5}, {"max", 4.5}}},
                              {"choices", Json::array()}});
    }
    return Json{{"id", id}, {"name", name}, {"price", 5000}, {"parameters", parameters}};
}

// The statements of writing one test's parameters, from `first` on in the recorded list.
void bare_parameters(Statements& st, std::size_t at, const std::string& test_id,
                     const Json& parameters) {
    // The same statement index `at` runs once per parameter. Its normal range goes through
    // range_to_json, and its choices are always "[]".
    for (const auto& p : parameters) {
        st.run(at,
               db::params(p["id"].get<std::string>(), test_id, p["fieldType"].get<std::string>(),
                          p["name"].get<std::string>(), p["unit"].get<std::string>(),
                          range_to_json(
                              {p["normal"]["min"].get<double>(), p["normal"]["max"].get<double>()}),
                          std::string("[]")));
    }
}

void insert_rows(BareConnection& conn, const std::string& sql, const Values& values) {
    conn.run(sql, values);
}

// A deep page: half way down the list, but no further than page 500 (the 10,001st row), as far
// as anyone pages through a list one page at a time.
std::int32_t deep_page(std::int32_t total_pages) {
    // For example, 30 pages gives page 15, and 2,000 pages gives the cap of 500.
    return std::min(total_pages / 2, 500);
}

}  // namespace

double budget_microseconds(Budget budget) {
    switch (budget) {
        case Budget::visit:
            return 2'000;
        case Budget::patient:
            return 100;
        case Budget::first_page:
            return 50'000;
        case Budget::by_count:
            return 250'000;
        case Budget::seed:
            return 150'000;
        case Budget::none:
            // Budget::none yields 0.
            return 0;
    }
    return 0;
}

std::uint64_t next_run() {
    // The counter starts from the clock, so run numbers and the own ids built from them differ
    // between program runs. Being atomic, it hands out a distinct value to each caller.
    static std::atomic<std::uint64_t> counter{
        static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count())};
    return counter++;
}

void remove_own_rows(BareConnection& conn) {
    // Visits first: their tests and results go with them; then what no visit refers to.
    for (const char* table : {"visits", "patients", "tests", "doctors"}) {
        // The range 'bench-' <= id < 'bench.' selects exactly the ids that start with "bench-",
        // because '.' comes right after '-' in ASCII.
        conn.run(std::string("DELETE FROM \"") + table +
                     "\" WHERE \"id\" >= 'bench-' AND \"id\" < 'bench.'",
                 {});
    }
}

Fixtures make_fixtures(Environment& env, BareConnection& conn, const DataSetInfo& data) {
    // Leftovers are removed first, so the run-0 ids below can be created again.
    remove_own_rows(conn);
    Fixtures f;
    f.last_visit = data.last_visit;
    // The helper returns column "v" of the first row and throws when the query returns no row.
    const auto text = [&](const char* sql, const Values& values = {}) {
        const auto& rows = conn.run(sql, values);
        if (rows.size() == 0) throw std::runtime_error(std::string("no fixture row: ") + sql);
        return std::string(rows.text(0, "v"));
    };
    f.first_day =
        stored(seconds_of(text(R"(SELECT MIN("datetime") AS "v" FROM "visits")")) / kDay * kDay)
            .str();
    f.patient_id = text(
        R"(SELECT "patient_id" AS "v" FROM "visits" GROUP BY "patient_id" HAVING COUNT(*) = 10 LIMIT 1)");
    f.visit_id = text(
        R"(SELECT v."id" AS "v" FROM "visits" AS v WHERE v."status" = 'Done' AND v.rowid > (SELECT MAX(rowid) FROM "visits") / 2 AND (SELECT COUNT(*) FROM "visits_tests" WHERE "visit_id" = v."id") = 3 LIMIT 1)");
    f.test_id =
        text(R"(SELECT "id" AS "v" FROM "tests" WHERE "name" = 'Complete Serum Count (CBC)')");

    f.own_patient = own("p", 0);
    f.own_visit = own("v", 0);
    f.own_test = own("t", 0);
    // These rows are created through the dispatcher, so they are stored exactly as the commands
    // store them.
    env.must("patients_create", Json{{"data", patient_data(f.own_patient, "Bench Patient")}});
    // The visit starts with no tests. Adding the test afterwards gives it the parameter rows that
    // own_result picks from.
    env.must("visits_create", Json{{"id", f.own_visit},
                                   {"patientId", f.own_patient},
                                   {"requestedBy", ""},
                                   {"requestedTests", Json::array()}});
    env.must("visits_add_test", Json{{"visitId", f.own_visit}, {"testId", f.test_id}});
    env.must("tests_create", Json{{"data", test_data(f.own_test, "Bench test (own)", 0)}});
    // This is one parameter row of the test just added to the own visit. The set-parameter cases
    // write to it.
    f.own_result = text(
        R"(SELECT p."id" AS "v" FROM "visits_tests" AS vt JOIN "visits_tests_parameters" AS p ON p."visit_test_id" = vt."id" WHERE vt."visit_id" = ? LIMIT 1)",
        db::params(f.own_visit));
    return f;
}

std::vector<Case> all_cases(
    const Fixtures& f, const std::function<std::int32_t(const std::string&, const Json&)>& pages,
    const std::function<bool(const std::string&)>& wanted) {
    std::vector<Case> out;
    // A case whose name fails `wanted` is dropped before it is recorded or measured.
    const auto add = [&](Case c) {
        if (wanted(c.name)) out.push_back(std::move(c));
    };
    // The periods are anchored to the newest visit in the data rather than to the clock.
    const std::int64_t end = seconds_of(f.last_visit);

    // --- one record ------------------------------------------------------------------------
    add({"patients_retrieve",
         "patients_retrieve",
         Budget::patient,
         Data::main,
         [id = f.patient_id](std::uint64_t) {
             // These arguments ignore n, and fixed is true, so one copy serves every run.
             return Json{{"id", id}};
         },
         true,
         [id = f.patient_id](Statements& st, std::uint64_t) { st.run(0, db::params(id)); },
         {}});

    add({"tests_retrieve (14 parameters)",
         "tests_retrieve",
         Budget::none,
         Data::main,
         [id = f.test_id](std::uint64_t) {
             return Json{{"id", id}};
         },
         true,
         [id = f.test_id](Statements& st, std::uint64_t) {
             st.run(0, db::params(id));
             st.run(1, db::params(id));
         },
         {}});

    add({"visits_retrieve (3 tests with results)",
         "visits_retrieve",
         Budget::visit,
         Data::main,
         [id = f.visit_id](std::uint64_t) {
             return Json{{"id", id}};
         },
         true,
         [id = f.visit_id](Statements& st, std::uint64_t) {
             // The patient id is copied out before the next run overwrites the rows it points
             // into.
             const std::string patient(st.run(0, db::params(id)).text(0, "patient_id"));
             st.run(1, db::params(patient));
             const auto& tests = st.run(2, db::params(id));
             // The test ids are copied out for the same reason: each run of statement 3 replaces
             // the rows of statement 2.
             std::vector<std::string> test_ids;
             for (std::size_t r = 0; r < tests.size(); ++r)
                 test_ids.emplace_back(tests.text(r, "id"));
             for (const auto& t : test_ids) st.run(3, db::params(t));
         },
         {}});

    add({"visits_patients_visits (10 visits)",
         "visits_patients_visits",
         Budget::none,
         Data::main,
         [id = f.patient_id](std::uint64_t) {
             return Json{{"patientId", id}};
         },
         true,
         [id = f.patient_id](Statements& st, std::uint64_t) {
             const auto& visits = st.run(0, db::params(id));
             // Both the visit ids and the test ids are copied before the inner runs, because every
             // run reuses the one Rows object.
             std::vector<std::string> visit_ids;
             for (std::size_t r = 0; r < visits.size(); ++r)
                 visit_ids.emplace_back(visits.text(r, "id"));
             for (const auto& v : visit_ids) {
                 const auto& tests = st.run(1, db::params(v));
                 std::vector<std::string> test_ids;
                 for (std::size_t r = 0; r < tests.size(); ++r)
                     test_ids.emplace_back(tests.text(r, "id"));
                 for (const auto& t : test_ids) st.run(2, db::params(t));
             }
         },
         {}});

    // --- lists ----------------------------------------------------------------------------------
    const auto patients_list = [&](const std::string& label, const std::string& search, bool deep) {
        const Json first{{"search", search}, {"sortBy", "name ASC"}, {"page", 1}};
        // The name ends in ", page " so the filter can be checked before a page number exists.
        const std::string name = "patients_list " + label + ", page ";
        if (!wanted(name)) return;  // finding the deep page takes a call of its own
        const std::int32_t page = deep ? deep_page(pages("patients_list", first)) : 1;
        // deep_page gives less than 2 when a list has fewer than 4 pages. For example, 3 pages
        // gives page 1, so the case is skipped.
        if (deep && page < 2) return;  // no deep page in so short a list
        add({name + std::to_string(page),
             "patients_list",
             deep ? Budget::none : Budget::first_page,
             Data::main,
             [=](std::uint64_t) {
                 return Json{{"search", search}, {"sortBy", "name ASC"}, {"page", page}};
             },
             true,
             [=](Statements& st, std::uint64_t) { bare_patients_list(st, search, page); },
             {}});
    };
    patients_list("no search", "", false);
    patients_list("no search", "", true);
    patients_list("search \"hassan\"", "hassan", false);
    patients_list("search \"hassan\"", "hassan", true);
    patients_list("search \"حسن\"", "حسن", false);
    patients_list("search \"0770\"", "0770", false);

    const auto tests_list = [&](const std::string& label, const std::string& search,
                                const std::string& sort, bool deep) {
        const Json first{{"page", 1}, {"search", search}, {"sortBy", sort}};
        const std::string name = "tests_list " + label + ", page ";
        if (!wanted(name)) return;
        const std::int32_t page = deep ? deep_page(pages("tests_list", first)) : 1;
        if (deep && page < 2) return;
        // Sorting by use sets the by_count budget, which takes precedence over the deep page's
        // none.
        const bool by_use = sort == "visits_count DESC";
        add({name + std::to_string(page),
             "tests_list",
             by_use ? Budget::by_count
             : deep ? Budget::none
                    : Budget::first_page,
             Data::main,
             [=](std::uint64_t) {
                 return Json{{"page", page}, {"search", search}, {"sortBy", sort}};
             },
             true,
             [=](Statements& st, std::uint64_t) { bare_tests_list(st, search, page); },
             {}});
    };
    tests_list("by use, no search", "", "visits_count DESC", false);
    tests_list("by use, no search", "", "visits_count DESC", true);
    tests_list("by use, search \"serum\"", "serum", "visits_count DESC", false);
    tests_list("by use, search \"serum\"", "serum", "visits_count DESC", true);
    tests_list("by name, no search", "", "name ASC", false);

    const auto visits_list = [&](const std::string& label, const std::string& status,
                                 const std::string& sort, const std::optional<Period>& period,
                                 const std::string& search, bool deep) {
        const auto filter = [=](std::int32_t page) {
            // With no period, the duration is sent as null, and visits_values then adds no period
            // values.
            return Json{{"page", page},
                        {"filter",
                         {{"duration", period ? duration_json(*period) : Json(nullptr)},
                          {"search", search},
                          {"sortBy", sort},
                          {"status", status}}}};
        };
        const std::string name = "visits_list " + label + ", page ";
        if (!wanted(name)) return;
        const std::int32_t page = deep ? deep_page(pages("visits_list", filter(1))) : 1;
        if (deep && page < 2) return;
        // The values are built once and captured by copy, so each run binds the same list.
        const auto values = visits_values(status, search, period);
        add({name + std::to_string(page),
             "visits_list",
             deep ? Budget::none : Budget::first_page,
             Data::main,
             [=](std::uint64_t) { return filter(page); },
             true,
             [=](Statements& st, std::uint64_t) {
                 st.run(0, values);
                 st.run(1, values);
             },
             {}});
    };
    // The interface's local day at +03:00: from its midnight to one second before the next.
    const std::int64_t today = (end + 3 * 3600) / kDay * kDay - 3 * 3600;
    const Period day{stored(today).str(), stored(today + kDay - 1).str()};
    const Period month = ending(end, 30);
    // The decade runs from the day of the first visit to the newest visit.
    const Period decade{f.first_day, f.last_visit};
    const std::string narrow = "yasmin a";
    visits_list("open visits (home)", "Checking", "datetime", std::nullopt, "", false);
    visits_list("closed, today", "Done", "datetime ASC", day, "", false);
    visits_list("closed, 30 days", "Done", "datetime ASC", month, "", false);
    visits_list("closed, 30 days", "Done", "datetime ASC", month, "", true);
    visits_list("closed, 30 days, search \"" + narrow + "\"", "Done", "datetime ASC", month, narrow,
                false);
    visits_list("closed, ten years", "Done", "datetime ASC", decade, "", false);
    visits_list("closed, ten years", "Done", "datetime ASC", decade, "", true);
    visits_list("closed, ten years, search \"" + narrow + "\"", "Done", "datetime ASC", decade,
                narrow, false);
    visits_list("closed, ten years, search \"" + narrow + "\"", "Done", "datetime ASC", decade,
                narrow, true);
    visits_list("closed, ten years, search \"hassan\"", "Done", "datetime ASC", decade, "hassan",
                false);

    // --- figures --------------------------------------------------------------------------------
    add({"patients_statistics",
         "patients_statistics",
         Budget::by_count,
         Data::main,
         [](std::uint64_t) { return Json::object(); },
         true,
         [](Statements& st, std::uint64_t) {
             // This window uses the current clock, not `end`. Statement 1 then runs once for it
             // and once per range that date_ranges(30) returns.
             const auto now =
                 std::chrono::duration_cast<std::chrono::seconds>(clock::now().time_since_epoch())
                     .count();
             st.run(0);
             st.run(1, db::params(stored(now - 30 * kDay).str(), stored(now).str()));
             for (const auto& d : date_ranges(30)) st.run(1, db::params(d.start, d.end));
         },
         {}});
    add({"tests_statistics",
         "tests_statistics",
         Budget::by_count,
         Data::main,
         [](std::uint64_t) { return Json::object(); },
         true,
         [](Statements& st, std::uint64_t) {
             st.run(0);
             st.run(1);
             st.run(2);
         },
         {}});
    add({"visits_statistics",
         "visits_statistics",
         Budget::by_count,
         Data::main,
         [](std::uint64_t) { return Json::object(); },
         true,
         [](Statements& st, std::uint64_t) {
             // Statement 0 runs once per range that date_ranges(7) returns.
             for (const auto& d : date_ranges(7)) st.run(0, db::params(d.start, d.end));
         },
         {}});

    const auto finance = [&](const std::string& label,
                             const std::vector<std::pair<std::string, std::int64_t>>& units) {
        std::vector<std::tuple<std::string, Period, Period>> queries;
        std::vector<std::pair<Period, Period>> periods;
        for (const auto& [key, days] : units) {
            // Each unit gives the span ending at `end` and the span before it. For example, 365
            // days compares the last year with the year before.
            queries.emplace_back(key, ending(end, days), ending(end, days, 1));
            periods.emplace_back(ending(end, days), ending(end, days, 1));
        }
        const Json args = finance_args(queries);
        add({"visits_finance_query " + label,
             "visits_finance_query",
             Budget::by_count,
             Data::main,
             [=](std::uint64_t) { return args; },
             true,
             [=](Statements& st, std::uint64_t) { bare_finance(st, periods); },
             {}});
    };
    finance("(a year)", {{"years", 365}});
    finance("(a month)", {{"months", 30}});
    finance("(a week)", {{"weeks", 7}});
    // Three queries in one call run the bare loop three times, so nine statements in all.
    finance("(the three cards)", {{"years", 365}, {"months", 30}, {"weeks", 7}});

    add({"doctors_list",
         "doctors_list",
         Budget::none,
         Data::main,
         [](std::uint64_t) { return Json::object(); },
         true,
         [](Statements& st, std::uint64_t) { st.run(0); },
         {}});

    // --- writes (on rows the benchmarks own) ----------------------------------------------------
    add({"patients_create",
         "patients_create",
         Budget::none,
         Data::main,
         [](std::uint64_t n) {
             // fixed is false, so each run creates a new patient own("p", n).
             return Json{{"data", patient_data(own("p", n), "Bench Patient")}};
         },
         false,
         [](Statements& st, std::uint64_t n) {
             const std::string id = own("p", n);
             st.run(0, db::params(id));
             // The values are the id, the ten patient fields and a creation timestamp, twelve in
             // all.
             auto values = db::params(id);
             for (auto& v : patient_values(patient_data(id, "Bench Patient")))
                 values.push_back(std::move(v));
             values.push_back(db::to_value(now_rfc3339()));
             st.run(1, values);
         },
         {}});
    add({"patients_update",
         "patients_update",
         Budget::none,
         Data::main,
         [id = f.own_patient](std::uint64_t n) {
             // n % 10 cycles through ten names, so consecutive runs usually write a changed name.
             return Json{{"data", patient_data(id, "Bench Patient " + std::to_string(n % 10))}};
         },
         false,
         [id = f.own_patient](Statements& st, std::uint64_t n) {
             auto values =
                 patient_values(patient_data(id, "Bench Patient " + std::to_string(n % 10)));
             values.push_back(db::to_value(id));
             st.run(0, values);
         },
         {}});
    add({"patients_delete",
         "patients_delete",
         Budget::none,
         Data::main,
         [id = f.own_patient](std::uint64_t) {
             return Json{{"id", id}};
         },
         true,
         [id = f.own_patient](Statements& st, std::uint64_t) { st.run(0, db::params(id)); },
         {}});

    add({"visits_create",
         "visits_create",
         Budget::none,
         Data::main,
         [p = f.own_patient](std::uint64_t n) {
             return Json{{"id", own("v", n)},
                         {"patientId", p},
                         {"requestedBy", ""},
                         {"requestedTests", Json::array()}};
         },
         false,
         [p = f.own_patient](Statements& st, std::uint64_t n) {
             // The values are the new visit id, the own patient, two empty strings around a
             // timestamp, and an empty test list "[]".
             st.run(0, db::params(own("v", n), p, std::string(), now_rfc3339(), std::string(),
                                  std::string("[]")));
         },
         {}});
    add({"visits_add_test (14 parameters)",
         "visits_add_test",
         Budget::none,
         Data::main,
         [v = f.own_visit, t = f.test_id](std::uint64_t) {
             return Json{{"visitId", v}, {"testId", t}};
         },
         true,
         [v = f.own_visit, t = f.test_id](Statements& st, std::uint64_t) {
             // The price and the parameter rows are copied out before statements 2 to 4 replace
             // the rows.
             const std::int64_t price = st.run(0, db::params(t)).integer(0, "price");
             struct Copy {
                 std::string field_type, name, unit, normal, choices;
             };
             std::vector<Copy> copies;
             const auto& rows = st.run(1, db::params(t));
             for (std::size_t r = 0; r < rows.size(); ++r) {
                 copies.push_back(
                     {std::string(rows.text(r, "field_type")), std::string(rows.text(r, "name")),
                      std::string(rows.text(r, "unit")), std::string(rows.text(r, "normal")),
                      std::string(rows.text(r, "choices"))});
             }
             st.run(2);
             // Each run makes a fresh visit-test id and a fresh id per parameter. The last
             // recorded statement ends the sequence.
             const std::string visit_test = ids().uuid();
             st.run(3, db::params(visit_test, v, t, price));
             for (const auto& c : copies) {
                 st.run(4, db::params(ids().uuid(), visit_test, c.field_type, c.name, c.unit,
                                      c.normal, c.choices, std::string()));
             }
             st.run(st.size() - 1);
         },
         {}});
    add({"visits_delete_test (14 results)", "visits_delete_test", Budget::none, Data::main,
         [](std::uint64_t n) {
             return Json{{"visitTestId", own("vt", n)}};
         },
         false, [](Statements& st, std::uint64_t n) { st.run(0, db::params(own("vt", n))); },
         [v = f.own_visit, t = f.test_id](BareConnection& conn, std::uint64_t n) {
             const std::string id = own("vt", n);
             insert_rows(
                 conn,
                 R"(INSERT INTO "visits_tests" ("id", "visit_id", "test_id", "price") VALUES (?, ?, ?, 0))",
                 db::params(id, v, t));
             for (int k = 0; k < 14; ++k) {
                 insert_rows(
                     conn,
                     R"(INSERT INTO "visits_tests_parameters" ("id", "visit_test_id", "field_type", "name", "unit", "normal", "choices", "value") VALUES (?, ?, 'Numeric', 'x', '', '{"min":0.0,"max":1.0}', '[]', ''))",
                     db::params(id + "-" + std::to_string(k), id));
             }
         }});
    add({"visits_set_parameter_value",
         "visits_set_parameter_value",
         Budget::none,
         Data::main,
         [r = f.own_result](std::uint64_t n) {
             // The value cycles from "5.0" to "5.9".
             return Json{{"visitTestParameterId", r}, {"value", "5." + std::to_string(n % 10)}};
         },
         false,
         [r = f.own_result](Statements& st, std::uint64_t n) {
             st.run(0, db::params("5." + std::to_string(n % 10), r));
         },
         {}});
    add({"visits_set_parameter_normal",
         "visits_set_parameter_normal",
         Budget::none,
         Data::main,
         [r = f.own_result](std::uint64_t n) {
             return Json{{"visitTestParameterId", r},
                         {"normal", {{"min", static_cast<int>(n % 5)}, {"max", 5}}}};
         },
         false,
         [r = f.own_result](Statements& st, std::uint64_t n) {
             st.run(0, db::params(range_to_json({static_cast<double>(n % 5), 5}), r));
         },
         {}});
    add({"visits_set_price",
         "visits_set_price",
         Budget::none,
         Data::main,
         [v = f.own_visit](std::uint64_t n) {
             // The price cycles from 25000 to 25006.
             return Json{{"id", v}, {"price", 25000 + static_cast<int>(n % 7)}};
         },
         false,
         [v = f.own_visit](Statements& st, std::uint64_t n) {
             st.run(0, db::params(25000 + static_cast<std::int32_t>(n % 7), v));
         },
         {}});
    add({"visits_set_note",
         "visits_set_note",
         Budget::none,
         Data::main,
         [v = f.own_visit](std::uint64_t n) {
             return Json{{"id", v}, {"note", "Fasting sample " + std::to_string(n % 10)}};
         },
         false,
         [v = f.own_visit](Statements& st, std::uint64_t n) {
             st.run(0, db::params("Fasting sample " + std::to_string(n % 10), v));
         },
         {}});
    add({"visits_close",
         "visits_close",
         Budget::none,
         Data::main,
         [v = f.own_visit](std::uint64_t) {
             return Json{{"id", v}};
         },
         true,
         [v = f.own_visit](Statements& st, std::uint64_t) { st.run(0, db::params(v)); },
         {}});

    add({"tests_create (3 parameters)",
         "tests_create",
         Budget::none,
         Data::main,
         [](std::uint64_t n) {
             return Json{{"data", test_data(own("t", n), "Bench test " + std::to_string(n), n)}};
         },
         false,
         [](Statements& st, std::uint64_t n) {
             const std::string id = own("t", n);
             const Json data = test_data(id, "Bench test " + std::to_string(n), n);
             // Statement 0 and the last statement take no values. The test's parameters start at
             // index 3 of the recorded list.
             st.run(0);
             st.run(1, db::params(id, data["name"].get<std::string>(), 5000));
             st.run(2, db::params(id));
             bare_parameters(st, 3, id, data["parameters"]);
             st.run(st.size() - 1);
         },
         {}});
    add({"tests_update (3 parameters)",
         "tests_update",
         Budget::none,
         Data::main,
         [t = f.own_test](std::uint64_t n) {
             return Json{{"data", test_data(t, "Bench test (own)", n)}};
         },
         false,
         [t = f.own_test](Statements& st, std::uint64_t n) {
             const Json data = test_data(t, "Bench test (own)", n);
             st.run(0);
             st.run(1, db::params(std::string("Bench test (own)"), 5000, t));
             st.run(2, db::params(t));
             bare_parameters(st, 3, t, data["parameters"]);
             st.run(st.size() - 1);
         },
         {}});
    add({"tests_delete", "tests_delete", Budget::none, Data::main,
         [](std::uint64_t n) {
             return Json{{"id", own("td", n)}};
         },
         false, [](Statements& st, std::uint64_t n) { st.run(0, db::params(own("td", n))); },
         [](BareConnection& conn, std::uint64_t n) {
             insert_rows(conn, R"(INSERT INTO "tests" ("id", "name", "price") VALUES (?, ?, 0))",
                         db::params(own("td", n), "Bench deleted test " + std::to_string(n)));
         }});
    add({"doctors_create",
         "doctors_create",
         Budget::none,
         Data::main,
         [](std::uint64_t n) {
             return Json{
                 {"data", {{"id", own("d", n)}, {"name", "Bench doctor " + std::to_string(n)}}}};
         },
         false,
         [](Statements& st, std::uint64_t n) {
             st.run(0, db::params(own("d", n), "Bench doctor " + std::to_string(n)));
         },
         {}});

    // --- the catalogue seed ---------------------------------------------------------------------
    const Json seed{{"data", Json::parse(seed_arguments_json())}};
    // `present` selects the catalogue already stored. In that mode each insert runs through
    // try_run, whose result code is ignored, followed by statements 3 and 4 with no values.
    // Otherwise each test writes its parameters and then the release.
    const auto bare_seed = [seed](Statements& st, bool present) {
        st.run(0);
        std::size_t release = 0;
        for (const auto& test : seed["data"]) {
            const std::string id = test["id"].get<std::string>();
            st.run(1);
            if (present) {
                st.try_run(2, db::params(id, test["name"].get<std::string>(), 0));
                st.run(3);
                st.run(4);
                continue;
            }
            st.run(2, db::params(id, test["name"].get<std::string>(), 0));
            st.run(3, db::params(id));
            bare_parameters(st, 4, id, test["parameters"]);
            // RELEASE follows the first test's parameters in the recorded list.
            if (release == 0) release = 4 + test["parameters"].size();
            st.run(release);
        }
        // The last recorded statement ends the seed.
        st.run(st.size() - 1);
    };
    add({"tests_create_many (catalogue stored already)",
         "tests_create_many",
         Budget::none,
         Data::main,
         [seed](std::uint64_t) { return seed; },
         true,
         [bare_seed](Statements& st, std::uint64_t) { bare_seed(st, true); },
         {}});
    add({"tests_create_many (332 tests into an empty catalogue)", "tests_create_many", Budget::seed,
         Data::seed, [seed](std::uint64_t) { return seed; }, true,
         [bare_seed](Statements& st, std::uint64_t) { bare_seed(st, false); },
         [](BareConnection& conn, std::uint64_t) { conn.run(R"(DELETE FROM "tests")", {}); }});
    return out;
}

}  // namespace oru::bench
