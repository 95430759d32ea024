// The figures of the visits: visits opened per day, and the finance figures.
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "atoms/base/services.hpp"
#include "atoms/visits/services.hpp"
#include "utils/helpers/datetime.hpp"
#include "utils/helpers/db.hpp"
#include "utils/panic.hpp"

namespace oru {

namespace {

constexpr Clause kOpenedWithin{"WHERE \"datetime\" BETWEEN ? AND ?;"};

constexpr std::string_view kFinanceTotals =
    "\n"
    "        SELECT\n"
    "            COUNT(*) AS 'visits_count',\n"
    "            SUM(\"price\") AS 'amount'\n"
    "        FROM\n"
    "            \"visits\"\n"
    "        WHERE\n"
    "            \"datetime\" BETWEEN ? AND ?\n"
    "        ";

constexpr Clause kRegisteredWithin{"WHERE \"created_at\" BETWEEN ? AND ?"};

// --- finance ------------------------------------------------------------------------------

struct FinanceTotals {
    std::int64_t amount = 0;  // signed: a price stored by other means may be below zero
    std::uint32_t visits_count = 0;
};

std::uint32_t fitting_u32(std::int64_t value, std::string_view what) {
    if (value < 0 || value > std::numeric_limits<std::uint32_t>::max()) {
        fail(std::string(what) + " does not fit an unsigned 32-bit figure");
    }
    return static_cast<std::uint32_t>(value);
}

// A NULL bound matches nothing: an open period has no visits and a sum of 0. A sum beyond a
// 64-bit integer is SQLite's own "integer overflow", a failed statement.
FinanceTotals finance_totals(db::Pool& pool, const Duration& period) {
    FinanceTotals totals;
    const bool found = pool.query_first(
        kFinanceTotals, db::params(period.from, period.to), [&](const db::Row& row) {
            totals.amount = row.optional_integer("amount").value_or(0);
            totals.visits_count = fitting_u32(row.integer("visits_count"), "the visit count");
        });
    if (!found) fail("the totals statement gave no row");
    return totals;
}

// A rise is measured against the earlier amount, a fall against the smaller, current one;
// a fall to 0 gives no figure. A per cent change is told only between amounts above 0: from
// or to a total below zero (prices stored by other means) there is no figure either.
std::optional<double> increase_of(std::int64_t current, std::int64_t compared) {
    if (compared <= 0 || current < 0) return std::nullopt;
    const double distance = current >= compared ? static_cast<double>(current - compared)
                                                : static_cast<double>(compared - current);
    const double smaller = static_cast<double>(current < compared ? current : compared);
    const double ratio = distance / smaller;
    const double increase = ratio * (current >= compared ? 100.0 : -100.0);
    if (!std::isfinite(increase)) return std::nullopt;
    return increase;
}

}  // namespace

VisitsStatistics count_daily_visits(db::Pool& pool) {
    VisitsStatistics out;
    for (const auto& day : date_ranges(7)) {
        const std::int32_t opened =
            count_rows(pool, Table::visits, kOpenedWithin, db::params(day.start, day.end));
        out.daily_visits.push_back({day.start, opened});
    }
    return out;
}

std::vector<FinanceResponse> query_finance(db::Pool& pool,
                                           const std::vector<FinanceQuery>& queries) {
    std::vector<FinanceResponse> out;
    out.reserve(queries.size());
    // A period asked more than once in one call (a year's total is the next year's comparison;
    // the visits page compares a period with itself) is summed once: each sum reads every
    // visit of its period.
    std::vector<std::pair<const Duration*, FinanceTotals>> summed;
    const auto totals_of = [&](const Duration& period) {
        for (const auto& [seen, totals] : summed) {
            if (seen->from == period.from && seen->to == period.to) return totals;
        }
        summed.emplace_back(&period, finance_totals(pool, period));
        return summed.back().second;
    };
    for (const auto& query : queries) {
        const FinanceTotals current = totals_of(query.duration);
        const FinanceTotals compared = totals_of(query.compared_to);
        // An absent start with a set end matches nothing, like any open period.
        std::uint32_t new_patients = 0;
        if (query.duration.to) {
            new_patients =
                fitting_u32(count_rows(pool, Table::patients, kRegisteredWithin,
                                       db::params(query.duration.from, query.duration.to)),
                            "the patient count");
        }
        out.push_back({query.key, current.amount, increase_of(current.amount, compared.amount),
                       new_patients, current.visits_count});
    }
    return out;
}

}  // namespace oru
