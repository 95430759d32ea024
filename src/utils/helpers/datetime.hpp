// Date helpers: the one text form in which the back end stores and compares instants, and the
// clock that stamps them.
//
// Stored form: "YYYY-MM-DDTHH:MM:SS+00:00" — always UTC, never "Z", no fraction of a second,
// 25 characters. Texts of this form sort and compare (SQL BETWEEN) in time order, which only
// holds for four-digit years: an instant outside 0000–9999 has no stored form.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oru {

namespace clock {

// The current time: the system clock, unless a test has set a fixed time.
std::chrono::system_clock::time_point now();

// Fixes the time `now()` reports (none: back to the system clock). Process-wide.
void set_for_tests(std::optional<std::chrono::system_clock::time_point> fixed);

// Holds the clock at a fixed time while it lives, then restores what was in force before.
class FixedTime {
  public:
    explicit FixedTime(std::chrono::system_clock::time_point at);
    ~FixedTime();
    FixedTime(const FixedTime&) = delete;
    FixedTime& operator=(const FixedTime&) = delete;

  private:
    std::optional<std::chrono::system_clock::time_point> previous_;
};

}  // namespace clock

// One day of the daily statistics: [start, end) in the stored form; `day` is start's day of
// the month (1–31).
struct DayRange {
    std::string start;
    std::string end;
    std::uint32_t day = 0;

    bool operator==(const DayRange&) const = default;
};

// The current time in the stored form; the fraction of a second is cut off, never rounded up.
std::string now_rfc3339();

// An RFC 3339 date-time (e.g. a birth date from the interface) as the same instant in the
// stored form; none when the text is not one, or when its UTC instant falls outside the years
// 0000–9999. A leap second (second 60) is accepted and kept as second 59 of its minute, like a
// fraction: the stored instant never moves into the next minute.
std::optional<std::string> parse_date(std::string_view text);

// Whether `text` is a date-time in the stored form exactly (the form period bounds are sent
// in): a valid date and time of the years 0000–9999, second 59 at most, "+00:00".
bool is_stored_form(std::string_view text);

// The `n` whole UTC days before today, oldest first; today itself is never among them.
std::vector<DayRange> date_ranges(std::uint8_t n);

}  // namespace oru
