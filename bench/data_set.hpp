// The benchmark data: a decade of a busy laboratory, written through the program's own start-up
// (folders, database file, migrations, supporting indexes) into a data folder, once per scale,
// and found again in the cache on later runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace oru::bench {

struct Scale {
    std::string_view name;
    std::int64_t patients;
    std::int64_t visits;
    std::int64_t visit_tests;
    double parameters_per_visit_test;  // the catalogue's popularity is tuned to this mean
    int years;
};

// "full": 100,000 patients, 1,000,000 visits, 3,000,000 visit tests, ~15,000,000 results over
// ten years. "small": the same shape at 1/50, for the test that keeps the benchmarks working.
std::optional<Scale> scale_named(std::string_view name);

// What was generated, as recorded beside the data.
struct DataSetInfo {
    std::filesystem::path local_data_dir;  // hand it to the App as its local data folder
    std::int64_t patients = 0;
    std::int64_t visits = 0;
    std::int64_t visit_tests = 0;
    std::int64_t results = 0;
    std::string last_visit;  // the stored datetime of the newest visit
};

// The data set of `scale` under `cache_root`/<scale>, generated first when the cache has none
// (or one made by another version of the generator). Progress goes to `log`. Generation writes
// into a sibling folder and renames it into place when complete, so an interrupted run leaves
// nothing that a later run would take for a data set.
DataSetInfo ensure_data_set(const std::filesystem::path& cache_root, const Scale& scale,
                            std::ostream& log);

}  // namespace oru::bench
