// The benchmark's test catalogue: 332 tests with 577 parameters, shaped like the catalogue the
// interface seeds at first login (the same names and the same number of parameters a test),
// with prices, and a few choice parameters among the numeric ones as a laboratory's own edits
// would add.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "utils/types.hpp"

namespace oru::bench {

struct CatalogueParameter {
    std::string name;
    std::string unit;
    Range normal;
    std::vector<std::string> choices;  // empty: a numeric parameter
};

struct CatalogueTest {
    std::string name;
    std::int32_t price;
    std::vector<CatalogueParameter> parameters;
};

inline constexpr std::size_t kCatalogueTests = 332;
inline constexpr std::size_t kCatalogueParameters = 577;

// In catalogue order; built once.
const std::vector<CatalogueTest>& catalogue();

// The `data` argument of `tests_create_many` exactly as the interface's seeding sends it: every
// test with a new random id, price 0, and its parameters as "Numeric" with no choices, each
// with a new random id.
std::string seed_arguments_json();

}  // namespace oru::bench
