/*
 * Keeps the program's clock and the stored date-time form. `clock::now` reads a process-wide
 * atomic tick count that tests may fix and otherwise uses the system clock; `FixedTime` saves and
 * restores that value around a scope. `stored_form` writes an instant in the stored form, and
 * `parse_rfc3339` reads a date-time with any offset into a UTC instant. The public functions
 * combine the two: `parse_date` normalises a text, `is_stored_form` checks that normalising
 * changes nothing, and `date_ranges` lists past whole days.
 */
#include "utils/helpers/datetime.hpp"

#include <atomic>
#include <limits>

#include "utils/panic.hpp"

namespace oru {

namespace chr = std::chrono;

namespace clock {

namespace {

using Ticks = chr::system_clock::duration::rep;

// One word, so that tasks on other threads read a fixed time whole. The lowest tick count
// (year 1677) stands for "no fixed time".
constexpr Ticks kSystemClock = std::numeric_limits<Ticks>::min();
// Holds the fixed time as raw ticks of `system_clock::duration`, or `kSystemClock` for none; each
// read and each set is one atomic load or store.
std::atomic<Ticks> g_fixed{kSystemClock};

std::optional<chr::system_clock::time_point> fixed_time() {
    const Ticks ticks = g_fixed.load();
    if (ticks == kSystemClock) return std::nullopt;
    return chr::system_clock::time_point(chr::system_clock::duration(ticks));
}

}  // namespace

chr::system_clock::time_point now() {
    if (auto fixed = fixed_time()) return *fixed;
    return chr::system_clock::now();
}

void set_for_tests(std::optional<chr::system_clock::time_point> fixed) {
    g_fixed.store(fixed ? fixed->time_since_epoch().count() : kSystemClock);
}

// The state in force is saved before the new time is set, so nested scopes restore each other in
// reverse order of construction.
FixedTime::FixedTime(chr::system_clock::time_point at) : previous_(fixed_time()) {
    set_for_tests(at);
}

FixedTime::~FixedTime() {
    set_for_tests(previous_);
}

}  // namespace clock

namespace {

constexpr chr::days kDay{1};

// Left-pads with zeros up to `width` and keeps longer digit runs whole. Example: 7 with width 2
// gives "07", and 2024 with width 4 stays "2024".
void append_padded(std::string& out, long long value, int width) {
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width) {
        out.append(static_cast<std::size_t>(width) - digits.size(), '0');
    }
    out += digits;
}

// Judged by the UTC calendar year of the day that holds `at`.
bool has_stored_form(chr::sys_seconds at) {
    const chr::year y = chr::year_month_day(chr::floor<chr::days>(at)).year();
    return y >= chr::year(0) && y <= chr::year(9999);
}

std::string stored_form(chr::sys_seconds at) {
    // Unreachable from the system clock (its range ends in 2262); a guard, not a path.
    if (!has_stored_form(at)) fail("date-time outside the years 0000-9999");
    const auto midnight = chr::floor<chr::days>(at);
    const chr::year_month_day date(midnight);
    // The time since the day's floored midnight always lies in [0, 24 h), so the hours never
    // exceed 23.
    const chr::hh_mm_ss time(at - midnight);
    std::string out;
    out.reserve(25);
    append_padded(out, static_cast<int>(date.year()), 4);
    out += '-';
    append_padded(out, static_cast<unsigned>(date.month()), 2);
    out += '-';
    append_padded(out, static_cast<unsigned>(date.day()), 2);
    out += 'T';
    append_padded(out, time.hours().count(), 2);
    out += ':';
    append_padded(out, time.minutes().count(), 2);
    out += ':';
    append_padded(out, time.seconds().count(), 2);
    out += "+00:00";
    return out;
}

// Reads a run of exactly `width` ASCII digits at `pos`, moving past it.
bool read_digits(std::string_view text, std::size_t& pos, std::size_t width, int& value) {
    // On failure neither `pos` nor `value` changes.
    if (text.size() < pos + width) return false;
    int v = 0;
    for (std::size_t i = 0; i < width; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    value = v;
    pos += width;
    return true;
}

bool read_char(std::string_view text, std::size_t& pos, char wanted) {
    if (pos >= text.size() || text[pos] != wanted) return false;
    ++pos;
    return true;
}

// The instant named by an RFC 3339 date-time, whole seconds (fraction dropped), or none.
std::optional<chr::sys_seconds> parse_rfc3339(std::string_view text) {
    std::size_t pos = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!read_digits(text, pos, 4, year) || !read_char(text, pos, '-') ||
        !read_digits(text, pos, 2, month) || !read_char(text, pos, '-') ||
        !read_digits(text, pos, 2, day)) {
        return std::nullopt;
    }
    // RFC 3339 allows a lowercase 't' or a space in place of 'T'.
    if (pos >= text.size() || (text[pos] != 'T' && text[pos] != 't' && text[pos] != ' ')) {
        return std::nullopt;
    }
    ++pos;
    if (!read_digits(text, pos, 2, hour) || !read_char(text, pos, ':') ||
        !read_digits(text, pos, 2, minute) || !read_char(text, pos, ':') ||
        !read_digits(text, pos, 2, second)) {
        return std::nullopt;
    }
    // A fraction needs at least one digit; its digits are skipped and dropped.
    if (read_char(text, pos, '.')) {
        const std::size_t first = pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
        if (pos == first) return std::nullopt;
    }

    int offset_sign = 0;  // 0: "Z"
    int offset_hours = 0, offset_minutes = 0;
    // The Unicode minus sign also marks a negative offset and is matched as its three UTF-8 bytes.
    constexpr std::string_view kMinusSign = "\xE2\x88\x92";  // U+2212
    if (read_char(text, pos, 'Z') || read_char(text, pos, 'z')) {
        offset_sign = 0;
    } else {
        if (read_char(text, pos, '+')) {
            offset_sign = 1;
        } else if (read_char(text, pos, '-')) {
            offset_sign = -1;
        } else if (text.substr(pos, kMinusSign.size()) == kMinusSign) {
            pos += kMinusSign.size();
            offset_sign = -1;
        } else {
            return std::nullopt;
        }
        if (!read_digits(text, pos, 2, offset_hours) || !read_char(text, pos, ':') ||
            !read_digits(text, pos, 2, offset_minutes)) {
            return std::nullopt;
        }
        if (offset_hours > 23 || offset_minutes > 59) return std::nullopt;
    }
    // Trailing text of any kind refuses the whole date-time.
    if (pos != text.size()) return std::nullopt;

    const chr::year_month_day date{chr::year(year), chr::month(static_cast<unsigned>(month)),
                                   chr::day(static_cast<unsigned>(day))};
    // Ranges are checked only after the whole text has matched. `date.ok()` refuses days that the
    // month lacks, such as day 30 of February.
    if (!date.ok() || hour > 23 || minute > 59 || second > 60) return std::nullopt;

    const chr::sys_seconds local = chr::sys_days(date) + chr::hours(hour) + chr::minutes(minute) +
                                   chr::seconds(second == 60 ? 59 : second);
    // Subtracting the offset gives UTC. Example: 01:30 at +02:00 becomes 23:30 UTC of the previous
    // day. With "Z", a sign of 0 leaves `local` unchanged.
    return local - offset_sign * (chr::hours(offset_hours) + chr::minutes(offset_minutes));
}

}  // namespace

std::string now_rfc3339() {
    // `floor` truncates, so 12:00:00.999 is stored as 12:00:00.
    return stored_form(chr::floor<chr::seconds>(clock::now()));
}

std::optional<std::string> parse_date(std::string_view text) {
    const auto instant = parse_rfc3339(text);
    // The year test applies to the UTC instant. An early hour of the first day of year 0000 with a
    // positive offset falls in year −1 and is refused.
    if (!instant || !has_stored_form(*instant)) return std::nullopt;
    return stored_form(*instant);
}

bool is_stored_form(std::string_view text) {
    const auto stored = parse_date(text);
    // Parsing and re-rendering make the stored form its own test. "Z", a fraction, any other
    // offset, second 60 or a lowercase 't' all change the text, so the comparison refuses them.
    return stored && *stored == text;
}

std::vector<DayRange> date_ranges(std::uint8_t n) {
    const chr::sys_days today = chr::floor<chr::days>(clock::now());
    std::vector<DayRange> out;
    out.reserve(n);
    // Counting down from `n` puts the oldest day first. Example: on day 10 of a month, n = 3 gives
    // starts on days 7, 8 and 9, each ending at the next midnight. n = 0 gives an empty vector.
    for (int i = n; i >= 1; --i) {
        const chr::sys_days start = today - i * kDay;
        out.push_back({stored_form(start), stored_form(start + kDay),
                       static_cast<unsigned>(chr::year_month_day(start).day())});
    }
    return out;
}

}  // namespace oru
