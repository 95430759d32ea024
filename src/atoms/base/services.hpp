// The base family's services: the row counter shared by the lists and statistics of every
// family.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "utils/helpers/db.hpp"

namespace oru {

// The program's own tables: the only names a counting statement may frame.
enum class Table {
    tests,
    tests_parameters,
    patients,
    visits,
    visits_tests,
    visits_tests_parameters,
    config,
    print_paper_settings,
    doctors,
};

std::string_view table_name(Table table);

// The narrowing clause of a count: empty, or a WHERE clause with "?" placeholders. It can only
// be made from a text fixed in the code (the constructor runs at compile time); values always
// go in as bound parameters.
class Clause {
  public:
    constexpr Clause() = default;
    consteval Clause(const char* text) : text_(text) {}       // NOLINT: implicit on purpose
    consteval Clause(std::string_view text) : text_(text) {}  // NOLINT: implicit on purpose
    constexpr std::string_view text() const { return text_; }

  private:
    std::string_view text_;
};

// Counts the rows of `table` that `clause` lets through, `parameters` bound in order. The
// statement is SELECT COUNT(*) as 'count' FROM "<table>" <clause>; with the clause unchanged.
std::int32_t count_rows(db::Pool& pool, Table table, Clause clause = {},
                        const std::vector<db::Value>& parameters = {});

// Runs a counting statement and reads the column `count` of its first row as a 32-bit integer.
// Throws on a database failure, when there is no row, or when `count` is missing or not an
// integer; callers that must go on catch it.
std::int32_t fetch_count(db::Pool& pool, std::string_view sql,
                         const std::vector<db::Value>& parameters);

}  // namespace oru
