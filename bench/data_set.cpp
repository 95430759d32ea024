/*
 * Builds the benchmark's laboratory database and caches it on disk. `ensure_data_set` returns a
 * cached copy when the marker file matches the generator version; otherwise it runs a `Generator`
 * in a `.partial` folder and renames that folder into place. `Generator::run` creates the schema
 * and the catalogue through the program's own code. It then bulk-inserts doctors, patients,
 * visits, visit tests and results through reusable `Insert` statements, with `Popularity` choosing
 * each visit's tests. A fixed-seed `Random` is threaded through every step, so the order of draws
 * decides the data.
 */
#include "data_set.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "atoms/catalogue/models.hpp"
#include "atoms/catalogue/services.hpp"
#include "catalogue.hpp"
#include "instants.hpp"
#include "names.hpp"
#include "random.hpp"
#include "utils/helpers/db.hpp"
#include "utils/helpers/fs.hpp"
#include "utils/helpers/indexes.hpp"
#include "utils/helpers/migrations.hpp"

namespace oru::bench {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Bump whenever the generated data would come out different: a cache made by another version
// is generated anew.
constexpr std::string_view kGeneratorVersion = "oru-bench-data 2";
// Sits beside the `data` folder and holds the generator version on its first line, then the
// patient, visit, visit test and result counts and the last visit time.
constexpr std::string_view kMarkerFile = "data-set.txt";

// --- bulk writing ----------------------------------------------------------------------------

// One prepared statement, bound and stepped once per row; texts are bound without copying, so
// they must live until `run` returns.
class Insert {
  public:
    // Preparation failure throws with the connection's message, so an `Insert` never holds a null
    // statement afterwards.
    Insert(sqlite3* db, std::string_view sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
            SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(db));
        }
    }
    // Finalizing releases the statement; copying is deleted so that two objects never finalize the
    // same one.
    ~Insert() { sqlite3_finalize(stmt_); }
    Insert(const Insert&) = delete;
    Insert& operator=(const Insert&) = delete;

    Insert& text(int slot, std::string_view v) {
        // An empty view may have no storage at all: it still binds the empty text, never NULL.
        sqlite3_bind_text(stmt_, slot, v.data() != nullptr ? v.data() : "",
                          static_cast<int>(v.size()), SQLITE_STATIC);
        return *this;
    }
    // Slots are 1-based, as in SQLite, and bindings chain so that a whole row reads as one
    // expression.
    Insert& integer(int slot, std::int64_t v) {
        sqlite3_bind_int64(stmt_, slot, v);
        return *this;
    }
    // Anything but SQLITE_DONE throws, including a constraint failure. The reset keeps the current
    // bindings, but every caller rebinds every slot before each row.
    void run() {
        if (sqlite3_step(stmt_) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
        sqlite3_reset(stmt_);
    }

  private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Runs SQL that returns no rows. The message that SQLite allocates is copied before
// `sqlite3_free`, and the thrown text includes the failing SQL.
void exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error != nullptr ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error(std::string(sql) + ": " + message);
    }
}

// --- the catalogue's popularity --------------------------------------------------------------

// A visit test draws its catalogue test from a Zipf-like popularity: the panels and the
// single tests take turns down the ranking, the full blood count first. A visit holds a test
// once, so the exponent is found by drawing visits as the generator will (no test twice in a
// visit) until a visit test carries `mean` parameters on average.
class Popularity {
  public:
    // Catalogue index 0 is fixed at rank 1. The other tests are split into panels (more than one
    // parameter) and singles, each group is shuffled with `random`, and the two groups alternate
    // down the ranking.
    Popularity(const std::vector<CatalogueTest>& tests, const std::vector<std::uint8_t>& counts,
               double mean, Random& random)
        : tests_(tests) {
        std::vector<std::size_t> panels;
        std::vector<std::size_t> singles;
        for (std::size_t i = 1; i < tests.size(); ++i) {
            (tests[i].parameters.size() > 1 ? panels : singles).push_back(i);
        }
        const auto shuffle = [&](std::vector<std::size_t>& v) {
            // This is a Fisher–Yates shuffle, so each order of the group is equally likely.
            for (std::size_t i = v.size(); i > 1; --i) std::swap(v[i - 1], v[random.below(i)]);
        };
        shuffle(panels);
        shuffle(singles);
        ranking_.push_back(0);
        while (!panels.empty() || !singles.empty()) {
            if (!panels.empty()) ranking_.push_back(panels.back()), panels.pop_back();
            if (!singles.empty()) ranking_.push_back(singles.back()), singles.pop_back();
        }
        // The search samples at most the first 40,000 visit counts, which keeps each of the 40
        // trials bounded on the full scale.
        const std::size_t sample = std::min<std::size_t>(counts.size(), 40'000);
        double lo = 0.0;
        double hi = 4.0;
        // Bisection over the exponent between 0 and 4: 40 halvings narrow the interval to about
        // 4e-12. A mean below `mean` raises `lo`, so the next trial uses a larger exponent.
        for (int i = 0; i < 40; ++i) {
            const double mid = (lo + hi) / 2;
            weigh(mid);
            // Each trial restarts from the same seed, so trials differ only by their exponent and
            // the comparison is not thrown off by noise.
            Random trial(7);
            std::vector<std::size_t> chosen;
            double drawn = 0;
            double parameters = 0;
            for (std::size_t v = 0; v < sample; ++v) {
                draw_visit(trial, counts[v], chosen);
                for (const auto t : chosen)
                    parameters += static_cast<double>(tests[t].parameters.size());
                drawn += static_cast<double>(chosen.size());
            }
            (parameters / drawn < mean ? lo : hi) = mid;
        }
        // The final weights use `lo`, the last exponent whose mean stayed below the target.
        weigh(lo);
    }

    // `n` different tests for one visit.
    void draw_visit(Random& random, std::size_t n, std::vector<std::size_t>& chosen) const {
        // Draws with rejection: a test already in the visit is drawn again. `n` must not exceed
        // the number of tests, or the loop never ends; here counts stay at 8 or fewer.
        chosen.clear();
        while (chosen.size() < n) {
            // `upper_bound` returns the first test whose running total exceeds `at`. With totals
            // [1, 1.5, 1.83] and at = 1.2, it returns test 1.
            const double at = random.unit() * cumulative_.back();
            const auto t = static_cast<std::size_t>(
                std::upper_bound(cumulative_.begin(), cumulative_.end(), at) - cumulative_.begin());
            if (std::find(chosen.begin(), chosen.end(), t) == chosen.end()) chosen.push_back(t);
        }
    }

  private:
    // A test at rank r (0-based) weighs 1/(r+1)^exponent, stored at the test's catalogue index and
    // then summed in place. With exponent 1, ranks 0, 1 and 2 weigh 1, 0.5 and 0.333.
    void weigh(double exponent) {
        cumulative_.assign(tests_.size(), 0.0);
        for (std::size_t r = 0; r < ranking_.size(); ++r) {
            cumulative_[ranking_[r]] = 1.0 / std::pow(static_cast<double>(r + 1), exponent);
        }
        for (std::size_t i = 1; i < cumulative_.size(); ++i) cumulative_[i] += cumulative_[i - 1];
    }

    const std::vector<CatalogueTest>& tests_;
    std::vector<std::size_t> ranking_;
    std::vector<double> cumulative_;
};

// --- the laboratory ---------------------------------------------------------------------------

struct StoredParameter {
    // Points into the vector returned by `catalogue()`, which is built once, so the pointer stays
    // valid for the whole generation.
    const CatalogueParameter* source;
    std::string field_type;
    std::string normal;   // the stored JSON text of the range
    std::string choices;  // the stored JSON text of the list
};

// One catalogue test as stored: the id it received in the database plus the pre-rendered JSON
// texts that each result row copies.
struct StoredTest {
    std::string id;
    std::int32_t price;
    std::string name;
    std::vector<StoredParameter> parameters;
};

// Registration and visit times, within opening hours (05:00 to 17:00 UTC).
std::int64_t working_instant(Random& random, std::int64_t first_day, std::int64_t last_day) {
    // The day is drawn inclusively, then 05:00:00 plus up to 11 h 59 min 59 s is added, so the
    // instant lands before 17:00 of that day.
    const std::int64_t day = random.between(first_day, last_day);
    return day * kDay + 5 * 3600 + random.between(0, 12 * 3600 - 1);
}

std::string phone_number(Random& random) {
    // 3% of phones are empty text. The rest are "07", one network digit and eight random digits,
    // 11 characters in all.
    if (random.chance(0.03)) return "";
    static constexpr std::array<char, 4> kNetworks = {'7', '8', '5', '9'};
    std::string out = "07";
    out += kNetworks[random.below(kNetworks.size())];
    for (int i = 0; i < 8; ++i) out += static_cast<char>('0' + random.below(10));
    return out;
}

std::string person_name(Random& random, bool male) {
    // The first name follows the sex, the middle one is always drawn from the male list, and the
    // family name comes last.
    const NameLists& lists = random.chance(0.55) ? arabic_names() : latin_names();
    std::string out(male ? random.pick(lists.male) : random.pick(lists.female));
    out += ' ';
    out += random.pick(lists.male);
    out += ' ';
    out += random.pick(lists.family);
    return out;
}

// The value is spread over the normal range widened by 20% of the span on each side, so some
// results fall outside it. Precision follows the span. For 4–10 (span 6), values run from 2.8 to
// 11.2 with 2 decimals. Negatives are clamped to 0.
std::string numeric_result(Random& random, const Range& normal) {
    const double span = normal.max - normal.min;
    const double v = normal.min - 0.2 * span + random.unit() * 1.4 * span;
    char text[32];
    const int decimals = span >= 1000 ? 0 : span >= 10 ? 1 : 2;
    const int n = std::snprintf(text, sizeof text, "%.*f", decimals, v < 0 ? 0.0 : v);
    return std::string(text, static_cast<std::size_t>(n));
}

// How many tests each visit holds: 1 to 6, about 3 on average, adjusted to sum to `total`.
std::vector<std::uint8_t> tests_per_visit(Random& random, std::int64_t visits, std::int64_t total) {
    // The shares sum to 1 and give a mean of 3.04 tests; the walk below stops at the share that
    // `at` falls in.
    static constexpr std::array<double, 6> kShare = {0.18, 0.24, 0.22, 0.16, 0.12, 0.08};
    std::vector<std::uint8_t> counts(static_cast<std::size_t>(visits));
    std::int64_t sum = 0;
    for (auto& c : counts) {
        double at = random.unit();
        std::uint8_t k = 1;
        for (const double share : kShare) {
            if (at < share) break;
            at -= share;
            ++k;
        }
        // The cap at 6 catches `at` surviving all six subtractions through rounding.
        c = std::min<std::uint8_t>(k, 6);
        sum += c;
    }
    // Random visits are nudged one test at a time, up to 8 and never below 1. `total` must lie
    // between `visits` and 8 × `visits`, or the loop never ends.
    while (sum != total) {
        auto& c = counts[random.below(counts.size())];
        if (sum < total && c < 8)
            ++c, ++sum;
        else if (sum > total && c > 1)
            --c, --sum;
    }
    return counts;
}

class Generator {
  public:
    // The fixed seed makes every generation with the same scale draw the same sequence.
    Generator(const Scale& scale, std::ostream& log) : scale_(scale), log_(log), random_(1984) {}

    // Three phases in order. First the pool migrates and stores the catalogue, and it is closed at
    // the end of its scope before `bulk` takes its exclusive connection. Then `bulk` writes the
    // rows. Finally a reopen runs the migrations and index creation again as the program would.
    void run(const fs::path& local_data_dir) {
        const AppPaths paths = app_paths(local_data_dir);
        create_app_folders(paths);
        std::vector<StoredTest> tests;
        {
            // The program's own start-up makes the file and its schema; the catalogue goes in
            // through the catalogue's own service.
            auto pool = connect_database(paths);
            if (!db::migrate(*pool)) throw std::runtime_error("the migrations failed");
            tests = store_catalogue(*pool);
        }
        bulk(paths.database_file, tests);
        {
            // Reopened the way the program opens it, with the supporting indexes in place.
            auto pool = connect_database(paths);
            if (!db::migrate(*pool)) throw std::runtime_error("the migrations failed on reopening");
            if (!db::create_supporting_indexes(*pool)) {
                throw std::runtime_error("the supporting indexes failed");
            }
        }
    }

    std::int64_t results() const { return results_; }

  private:
    // Each test and parameter receives one fresh id, shared by the service payload and the
    // returned `StoredTest`, so later rows reference the ids actually stored. A parameter with
    // choices becomes "Choices"; any other becomes "Numeric".
    std::vector<StoredTest> store_catalogue(db::Pool& pool) {
        std::vector<TestsCreateOrUpdate> payload;
        std::vector<StoredTest> out;
        for (const auto& test : catalogue()) {
            TestsCreateOrUpdate t{random_.uuid(), test.name, test.price, {}};
            StoredTest s{t.id, test.price, test.name, {}};
            for (const auto& p : test.parameters) {
                const std::string kind = p.choices.empty() ? "Numeric" : "Choices";
                t.parameters.push_back({random_.uuid(), kind, p.name, p.unit, p.normal, p.choices});
                s.parameters.push_back(
                    {&p, kind, range_to_json(p.normal), texts_to_json(p.choices)});
            }
            payload.push_back(std::move(t));
            out.push_back(std::move(s));
        }
        if (!insert_tests(pool, payload)) throw std::runtime_error("the catalogue was not stored");
        return out;
    }

    // Writes all generated rows in batched transactions, then builds the indexes and switches the
    // file back to WAL with normal locking.
    void bulk(const fs::path& database_file, const std::vector<StoredTest>& tests) {
        auto conn = db::Connection::open(database_file, false);
        sqlite3* db = conn->handle();
        // Generation only: no journal, no syncing, a large cache, one writer.
        exec(db, "PRAGMA journal_mode = OFF");
        // With the journal off and no syncing, a crash here leaves a broken file; the `.partial`
        // folder keeps that from reaching the cache.
        exec(db, "PRAGMA synchronous = OFF");
        exec(db, "PRAGMA locking_mode = EXCLUSIVE");
        // A negative cache size is in KiB, so this allows about 3 GB of page cache.
        exec(db, "PRAGMA cache_size = -3000000");
        exec(db, "PRAGMA temp_store = MEMORY");

        Insert doctor(db, R"(INSERT INTO "doctors" ("id", "name") VALUES (?, ?))");
        Insert patient(
            db,
            R"(INSERT INTO "patients" ("id", "name", "gender", "birth_date", "address", "phone_number", "marital_status", "job", "blood_type", "is_smoker", "is_alcoholic", "is_deleted", "created_at") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))");
        // `sent_to_doctor` and `is_deleted` are fixed to FALSE in the SQL, so every visit is
        // inserted with both false.
        Insert visit(
            db,
            R"(INSERT INTO "visits" ("id", "patient_id", "requested_by", "sent_to_doctor", "status", "datetime", "price", "note", "is_deleted", "requested_tests") VALUES (?, ?, ?, FALSE, ?, ?, ?, ?, FALSE, ?))");
        Insert visit_test(
            db,
            R"(INSERT INTO "visits_tests" ("id", "visit_id", "test_id", "price") VALUES (?, ?, ?, ?))");
        Insert result(
            db,
            R"(INSERT INTO "visits_tests_parameters" ("id", "visit_test_id", "field_type", "name", "unit", "normal", "choices", "value") VALUES (?, ?, ?, ?, ?, ?, ?, ?))");

        const auto started = Clock::now();
        exec(db, "BEGIN");
        for (int i = 0; i < 12; ++i) {
            const std::string id = random_.uuid();
            const std::string name = "Dr. " + person_name(random_, random_.chance(0.6));
            doctor.text(1, id).text(2, name).run();
        }

        // The decade ends now; registrations and visits fall in opening hours.
        const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count();
        const std::int64_t last_day = now / kDay;
        // `years` is converted to days at 365.25 days a year; 10 years gives 3,652 days back from
        // today.
        const std::int64_t first_day = last_day - static_cast<std::int64_t>(scale_.years * 365.25);

        std::vector<std::int64_t> registered(static_cast<std::size_t>(scale_.patients));
        // Today's draw can fall later than now, so instants are clamped, and sorting puts patients
        // in registration order.
        for (auto& t : registered) t = std::min(working_instant(random_, first_day, last_day), now);
        std::sort(registered.begin(), registered.end());

        // A visit is a patient's first (a few minutes after registering) or a return.
        struct VisitAt {
            std::int64_t at;
            std::int64_t first_of;  // the patient registering with it, or -1
        };
        std::vector<VisitAt> visits;
        visits.reserve(static_cast<std::size_t>(scale_.visits));
        for (std::size_t p = 0; p < registered.size(); ++p) {
            // Each patient gets exactly one first visit, 1 to 15 minutes after registering and
            // never later than now. This needs `scale_.patients` ≤ `scale_.visits`, because
            // `counts` has one entry per planned visit.
            visits.push_back({std::min(registered[p] + random_.between(60, 900), now),
                              static_cast<std::int64_t>(p)});
        }
        while (static_cast<std::int64_t>(visits.size()) < scale_.visits) {
            const std::int64_t at = working_instant(random_, first_day, last_day);
            // A return visit comes more than a day after the first registration and not in the
            // future. The first patient's first visit lies within 900 s of that registration, so
            // `seen` is never empty when a return is handled.
            if (at > registered.front() + kDay && at <= now) visits.push_back({at, -1});
        }
        std::sort(visits.begin(), visits.end(), [](const VisitAt& a, const VisitAt& b) {
            // Within the same second, first visits sort before returns (their `first_of` is ≥ 0,
            // returns carry -1).
            return a.at != b.at ? a.at < b.at : a.first_of > b.first_of;
        });

        const auto counts = tests_per_visit(random_, scale_.visits, scale_.visit_tests);
        // Built after the visit counts, so its shuffle uses the main stream at this point and its
        // search samples the real counts.
        const Popularity popularity(catalogue(), counts, scale_.parameters_per_visit_test, random_);

        std::vector<std::string> patient_ids(registered.size());
        std::vector<std::size_t> seen;  // patients that have had their first visit
        seen.reserve(registered.size());
        std::size_t next_patient = 0;
        std::int64_t visit_tests = 0;

        // Each UUID fills all 36 bytes with no terminator, and views cover exactly 36. Each buffer
        // is refilled only after every row that binds it has run, which keeps the SQLITE_STATIC
        // bindings valid.
        char id[36];
        char vt_id[36];
        char result_id[36];
        std::vector<std::size_t> chosen;
        std::string requested;
        std::string value;

        for (std::size_t v = 0; v < visits.size(); ++v) {
            const auto& at = visits[v];
            // Everyone registered by now goes in first.
            while (next_patient < registered.size() && registered[next_patient] <= at.at) {
                insert_patient(patient, registered[next_patient], patient_ids[next_patient]);
                ++next_patient;
            }
            std::size_t who;
            if (at.first_of >= 0) {
                who = static_cast<std::size_t>(at.first_of);
                if (patient_ids[who].empty()) {  // registered in the same second, not yet in
                    while (next_patient <= who) {
                        insert_patient(patient, registered[next_patient],
                                       patient_ids[next_patient]);
                        ++next_patient;
                    }
                }
                seen.push_back(who);
            } else {
                // A return goes to a uniformly chosen patient who has already visited; earlier
                // patients stay in the pool longer and so collect more returns.
                who = seen[random_.below(seen.size())];
            }

            const std::size_t n = counts[v];
            popularity.draw_visit(random_, n, chosen);
            // Now and then a test is ordered twice in one visit.
            if (n > 1 && random_.chance(0.002)) chosen.back() = chosen.front();

            const bool recent = at.at > now - kDay;
            // Visits from the last 24 hours are 80% "Checking"; older ones are almost all "Done".
            const bool open = recent ? random_.chance(0.8) : random_.chance(0.002);
            std::int64_t price = 0;
            for (const auto t : chosen) price += tests[t].price;
            // 10% of visits get 10% off, rounded down to a thousand: 27,500 becomes 24,750, then
            // 24,000.
            if (random_.chance(0.1)) price = price * 9 / 10 / 1000 * 1000;

            // Only 5% of visits name a requesting doctor and list the test names as JSON; the rest
            // bind an empty requester and "[]".
            requested = "[]";
            std::string_view requested_by;
            if (random_.chance(0.05)) {
                requested_by = random_.pick(doctors());
                std::vector<std::string> names;
                for (const auto t : chosen) names.push_back(tests[t].name);
                requested = texts_to_json(names);
            }
            const std::string_view note = random_.chance(0.03) ? random_.pick(visit_notes()) : "";

            random_.uuid(id);
            const std::string_view visit_id(id, sizeof id);
            const Instant when = stored(at.at);
            visit.text(1, visit_id)
                .text(2, patient_ids[who])
                .text(3, requested_by)
                .text(4, open ? "Checking" : "Done")
                .text(5, when.view())
                .integer(6, price)
                .text(7, note)
                .text(8, requested)
                .run();

            for (const auto t : chosen) {
                const StoredTest& test = tests[t];
                random_.uuid(vt_id);
                const std::string_view visit_test_id(vt_id, sizeof vt_id);
                visit_test.text(1, visit_test_id)
                    .text(2, visit_id)
                    .text(3, test.id)
                    .integer(4, test.price)
                    .run();
                ++visit_tests;
                for (const auto& p : test.parameters) {
                    const auto& source = *p.source;
                    // Half of an open visit's results stay empty text. Otherwise a choice
                    // parameter takes a uniform choice and a numeric one a value from
                    // `numeric_result`.
                    if (open && random_.chance(0.5)) {
                        value.clear();
                    } else if (!source.choices.empty()) {
                        value = source.choices[random_.below(source.choices.size())];
                    } else {
                        value = numeric_result(random_, source.normal);
                    }
                    random_.uuid(result_id);
                    // Each result row copies the parameter's type, name, unit, range and choices
                    // as they stood in the catalogue.
                    result.text(1, std::string_view(result_id, sizeof result_id))
                        .text(2, visit_test_id)
                        .text(3, p.field_type)
                        .text(4, source.name)
                        .text(5, source.unit)
                        .text(6, p.normal)
                        .text(7, p.choices)
                        .text(8, value)
                        .run();
                    ++results_;
                }
            }

            // Committing every 100,000 visits bounds the transaction and is where progress is
            // logged.
            if ((v + 1) % 100'000 == 0) {
                exec(db, "COMMIT");
                exec(db, "BEGIN");
                const double s = std::chrono::duration<double>(Clock::now() - started).count();
                log_ << "  " << (v + 1) << " visits, " << visit_tests << " visit tests, "
                     << results_ << " results (" << static_cast<int>(s) << " s)" << std::endl;
            }
        }
        // Inserts any patients still waiting so that the final count matches `scale_.patients`.
        while (next_patient < registered.size()) {
            insert_patient(patient, registered[next_patient], patient_ids[next_patient]);
            ++next_patient;
        }
        exec(db, "COMMIT");

        log_ << "  building the supporting indexes" << std::endl;
        // Indexes are built after the load; building them on filled tables avoids maintaining them
        // row by row. The file is then returned to WAL mode, which the program's own opening
        // expects.
        exec(db, "PRAGMA threads = 4");
        db::create_supporting_indexes(*conn);
        exec(db, "PRAGMA locking_mode = NORMAL");
        exec(db, "PRAGMA journal_mode = WAL");
    }

    void insert_patient(Insert& insert, std::int64_t created, std::string& id_out) {
        static constexpr std::array<std::string_view, 3> kMarital = {"Single", "Married",
                                                                     "NotSpecified"};
        static constexpr std::array<std::string_view, 9> kBlood = {
            "NotSpecified", "A+", "A-", "B+", "B-", "AB+", "AB-", "O+", "O-"};
        static constexpr std::array<std::string_view, 3> kYesNo = {"Yes", "No", "NotSpecified"};
        id_out = random_.uuid();
        const bool male = random_.chance(0.5);
        const std::string name = person_name(random_, male);
        // A birth date picked in a calendar at +03:00 is the previous day's 21:00 in UTC.
        const std::int64_t age_days = random_.between(0, 90 * 365);
        // Birth is 0 to 90 × 365 days before the registration day, at 21:00 UTC of the preceding
        // day. With an age of 1,000 days, that is (D − 1000) × kDay − 10,800.
        const Instant birth = stored((created / kDay - age_days) * kDay - 3 * 3600);
        const Instant at = stored(created);
        const std::string phone = phone_number(random_);
        insert.text(1, id_out)
            .text(2, name)
            .text(3, male ? "Male" : "Female")
            .text(4, birth.view())
            .text(5, random_.pick(addresses()))
            .text(6, phone)
            .text(7, kMarital[random_.below(kMarital.size())])
            .text(8, random_.pick(jobs()))
            .text(9, kBlood[random_.below(kBlood.size())])
            .text(10, kYesNo[random_.below(kYesNo.size())])
            .text(11, kYesNo[random_.below(kYesNo.size())])
            .integer(12, random_.chance(0.01) ? 1 : 0)
            .text(13, at.view())
            .run();
    }

    const Scale& scale_;
    std::ostream& log_;
    Random random_;
    std::int64_t results_ = 0;
};

// --- the cache ---------------------------------------------------------------------------------

std::optional<DataSetInfo> read_marker(const fs::path& folder) {
    std::ifstream in(folder / kMarkerFile);
    std::string version;
    // Any failure to open, a different version line, unreadable counts or a missing database file
    // returns nothing, and the caller regenerates. `last_visit` is read as one whitespace-free
    // token.
    if (!in || !std::getline(in, version) || version != kGeneratorVersion) return std::nullopt;
    DataSetInfo info;
    info.local_data_dir = folder / "data";
    if (!(in >> info.patients >> info.visits >> info.visit_tests >> info.results >>
          info.last_visit)) {
        return std::nullopt;
    }
    if (!fs::exists(app_paths(info.local_data_dir).database_file)) return std::nullopt;
    return info;
}

void write_marker(const fs::path& folder, const DataSetInfo& info) {
    // The marker holds the same layout that `read_marker` reads back.
    std::ofstream out(folder / kMarkerFile, std::ios::trunc);
    out << kGeneratorVersion << '\n'
        << info.patients << ' ' << info.visits << ' ' << info.visit_tests << ' ' << info.results
        << ' ' << info.last_visit << '\n';
    if (!out) throw std::runtime_error("cannot write the data set's marker");
}

// Returns 0 when the query fails to prepare or yields no row.
std::int64_t count_of(sqlite3* db, const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    std::int64_t out = 0;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
        out = sqlite3_column_int64(stmt, 0);
    }
    sqlite3_finalize(stmt);
    return out;
}

}  // namespace

std::optional<Scale> scale_named(std::string_view name) {
    // The two scales differ by a factor of 50 in their counts; an unknown name gives nothing.
    if (name == "full") return Scale{"full", 100'000, 1'000'000, 3'000'000, 5.0, 10};
    if (name == "small") return Scale{"small", 2'000, 20'000, 60'000, 5.0, 10};
    return std::nullopt;
}

DataSetInfo ensure_data_set(const fs::path& cache_root, const Scale& scale, std::ostream& log) {
    const fs::path folder = cache_root / std::string(scale.name);
    if (auto found = read_marker(folder)) return *found;

    // Generation happens in a separate folder cleared of any earlier leftovers. The marker is
    // written last and the rename comes after it, so `folder` only ever holds a complete data set.
    const fs::path partial = cache_root / (std::string(scale.name) + ".partial");
    fs::remove_all(partial);
    fs::create_directories(partial);
    log << "generating the " << scale.name << " data set in " << folder.string() << std::endl;
    const auto started = Clock::now();

    Generator generator(scale, log);
    generator.run(partial / "data");

    DataSetInfo info;
    info.local_data_dir = partial / "data";
    {
        auto conn = db::Connection::open(app_paths(info.local_data_dir).database_file, false);
        sqlite3* db = conn->handle();
        info.patients = count_of(db, R"(SELECT COUNT(*) FROM "patients")");
        info.visits = count_of(db, R"(SELECT COUNT(*) FROM "visits")");
        info.visit_tests = count_of(db, R"(SELECT COUNT(*) FROM "visits_tests")");
        // The result count comes from the generator's running tally, not from a query.
        info.results = generator.results();
        // The latest visit time is stored as the text held in the `datetime` column.
        conn->query_first(R"(SELECT MAX("datetime") AS "last" FROM "visits")", {},
                          [&](const db::Row& row) { info.last_visit = row.text("last"); });
    }
    write_marker(partial, info);
    fs::remove_all(folder);
    fs::rename(partial, folder);
    // The returned path points at the renamed folder, not the `.partial` one that no longer
    // exists.
    info.local_data_dir = folder / "data";

    const double s = std::chrono::duration<double>(Clock::now() - started).count();
    log << "generated " << info.patients << " patients, " << info.visits << " visits, "
        << info.visit_tests << " visit tests, " << info.results << " results in "
        << static_cast<int>(s) << " s" << std::endl;
    return info;
}

}  // namespace oru::bench
