/*
 * Converts between seconds since 1970 and the fixed 25-character stored text, by way of day counts
 * on the proleptic Gregorian calendar. stored floors the seconds into days and a second of the
 * day, turns the days into a civil date and writes each field as fixed-width digits. seconds_of
 * reads the same digit positions back and reverses the arithmetic.
 */
#include "instants.hpp"

#include <algorithm>
#include <stdexcept>

namespace oru::bench {

namespace {

// Days since 1970-01-01 to a civil date and back (proleptic Gregorian).
void civil_from_days(std::int64_t z, int& y, unsigned& m, unsigned& d) {
    z += 719468;
    // Floor division into 400-year eras of 146097 days, so days before the shifted origin still
    // land on a non-negative day of the era.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months are counted from March, so January and February end the year: for day of year 306, mp
    // = 1532 / 153 = 10, m = 1 and d = 306 - 306 + 1 = 1, and y is then bumped by one because m <=
    // 2.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400) + (m <= 2 ? 1 : 0);
}

std::int64_t days_from_civil(int y, unsigned m, unsigned d) {
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

Instant stored(std::int64_t seconds) {
    // Floors instead of truncating so of_day is never negative: -1 gives days = -1 and of_day =
    // 86399, written as 1969-12-31T23:59:59+00:00.
    const std::int64_t days = (seconds >= 0 ? seconds : seconds - (kDay - 1)) / kDay;
    const std::int64_t of_day = seconds - days * kDay;
    int y;
    unsigned m, d;
    civil_from_days(days, y, m, d);
    const auto two = [](char* at, unsigned v) {
        at[0] = static_cast<char>('0' + v / 10);
        at[1] = static_cast<char>('0' + v % 10);
    };
    Instant out;
    char* t = out.text;
    const auto year = static_cast<unsigned>(y);
    t[0] = static_cast<char>('0' + year / 1000 % 10);
    t[1] = static_cast<char>('0' + year / 100 % 10);
    two(t + 2, year % 100);
    t[4] = '-';
    two(t + 5, m);
    t[7] = '-';
    two(t + 8, d);
    t[10] = 'T';
    two(t + 11, static_cast<unsigned>(of_day / 3600));
    t[13] = ':';
    two(t + 14, static_cast<unsigned>(of_day / 60 % 60));
    t[16] = ':';
    two(t + 17, static_cast<unsigned>(of_day % 60));
    std::copy_n("+00:00", 6, t + 19);
    return out;
}

std::int64_t seconds_of(std::string_view text) {
    if (text.size() < 19) throw std::invalid_argument("not a stored instant");
    const auto number = [&](std::size_t at, std::size_t n) {
        int v = 0;
        for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (text[i] - '0');
        return v;
    };
    const std::int64_t days = days_from_civil(number(0, 4), static_cast<unsigned>(number(5, 2)),
                                              static_cast<unsigned>(number(8, 2)));
    // For "1970-01-02T00:00:01", days is 1 and the result is 86401.
    return days * kDay + number(11, 2) * 3600 + number(14, 2) * 60 + number(17, 2);
}

}  // namespace oru::bench
