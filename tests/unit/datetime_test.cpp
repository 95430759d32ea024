/*
 * Tests the date helpers: the settable clock, the `now_rfc3339` text, `parse_date` and
 * `date_ranges`. `clock::FixedTime` pins the instant that `clock::now` returns for as long as it
 * lives, so `now_rfc3339` and `date_ranges` give fixed results here. `parse_date` is checked
 * through two parameterised lists of `ParseCase`: texts it must turn into UTC seconds with a
 * "+00:00" suffix, and texts it must refuse.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "utils/helpers/datetime.hpp"

namespace oru {
namespace {

namespace chr = std::chrono;
using namespace std::chrono_literals;

// Builds a UTC instant from a calendar date plus a length of time into that day; for example,
// at(2024y / 3 / 9, 10h) is midnight of 9 March 2024 plus ten hours.
chr::system_clock::time_point at(chr::year_month_day date, chr::nanoseconds time_of_day) {
    return chr::sys_days(date) + time_of_day;
}

// Even 999,999,999 ns, one nanosecond short of the next second, must be dropped rather than
// rounded up to 10:20:31.
TEST(NowRfc3339, CutsTheFractionOff) {
    const clock::FixedTime fixed(at(2024y / 3 / 9, 10h + 20min + 30s + 999'999'999ns));
    EXPECT_EQ(now_rfc3339(), "2024-03-09T10:20:30+00:00");
}

// Rounding the half second up would carry into 2000-01-01; the expected text shows the fraction is
// cut, so the year stays 1999.
TEST(NowRfc3339, LastInstantOfTheYearStaysInIt) {
    const clock::FixedTime fixed(at(1999y / 12 / 31, 23h + 59min + 59s + 500ms));
    EXPECT_EQ(now_rfc3339(), "1999-12-31T23:59:59+00:00");
}

// FixedTime guards nest: when the inner one ends, the clock must return to the outer instant, not
// to the system clock.
TEST(Clock, FixedTimeRestoresWhatWasInForce) {
    const auto outer_time = at(2020y / 1 / 1, 0s);
    const clock::FixedTime outer(outer_time);
    {
        const clock::FixedTime inner(at(2030y / 6 / 15, 12h));
        EXPECT_EQ(now_rfc3339(), "2030-06-15T12:00:00+00:00");
    }
    EXPECT_EQ(clock::now(), outer_time);
}

// set_for_tests(std::nullopt) clears any fixed instant. The lower bound is floored to a whole
// second, so the check still holds if clock::now gives whole seconds only.
TEST(Clock, FollowsTheSystemClockWhenNotSet) {
    clock::set_for_tests(std::nullopt);
    const auto before = chr::floor<chr::seconds>(chr::system_clock::now());
    const auto seen = clock::now();
    EXPECT_GE(seen, before);
    EXPECT_LE(seen, chr::system_clock::now());
}

// One parse_date case: the input text, and the normalised UTC text expected back, or nullopt when
// the input must be refused.
struct ParseCase {
    const char* text;
    std::optional<std::string> stored;
};

// Found by GoogleTest through argument-dependent lookup, so a failing parameter is named by its
// input text rather than printed as raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class ParseDate : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseDate, GivesTheStoredFormOrNone) {
    EXPECT_EQ(parse_date(GetParam().text), GetParam().stored);
}

// A named empty optional, so that every refused case initialises `stored` the same way.
const std::nullopt_t kNone = std::nullopt;

// Accepted forms: a fraction of any length is dropped; a lower-case "z", "-00:00" and the U+2212
// minus sign are taken; the offset is taken away from the local time. For example, 22:00 at -05:30
// is 22:00 + 5:30, which is 03:30 of the next day.
INSTANTIATE_TEST_SUITE_P(
    Accepted, ParseDate,
    ::testing::Values(ParseCase{"2024-03-09T10:20:30Z", "2024-03-09T10:20:30+00:00"},
                      ParseCase{"2024-03-09T10:20:30.999Z", "2024-03-09T10:20:30+00:00"},
                      ParseCase{"2024-03-09T10:20:30.123456789012z", "2024-03-09T10:20:30+00:00"},
                      ParseCase{"2024-03-09T10:20:30+00:00", "2024-03-09T10:20:30+00:00"},
                      ParseCase{"2024-03-09T10:20:30-00:00", "2024-03-09T10:20:30+00:00"},
                      // an offset east of UTC comes back earlier, one west of it later
                      ParseCase{"2024-03-09T10:20:30+03:00", "2024-03-09T07:20:30+00:00"},
                      ParseCase{"2024-03-09T22:00:00-05:30", "2024-03-10T03:30:00+00:00"},
                      ParseCase{"2024-03-09T22:00:00\xE2\x88\x92"
                                "05:30",
                                "2024-03-10T03:30:00+00:00"},
                      ParseCase{"2024-03-01T01:00:00+02:00", "2024-02-29T23:00:00+00:00"},
                      ParseCase{"2023-12-31T23:30:00.5-00:45", "2024-01-01T00:15:00+00:00"},
                      ParseCase{"2024-03-09T00:00:00+23:59", "2024-03-08T00:01:00+00:00"},
                      // separators other than "T"
                      ParseCase{"2024-03-09t10:20:30Z", "2024-03-09T10:20:30+00:00"},
                      ParseCase{"2024-03-09 10:20:30Z", "2024-03-09T10:20:30+00:00"},
                      // the examples of RFC 3339 itself
                      ParseCase{"1985-04-12T23:20:50.52Z", "1985-04-12T23:20:50+00:00"},
                      ParseCase{"1996-12-19T16:39:57-08:00", "1996-12-20T00:39:57+00:00"},
                      ParseCase{"1937-01-01T12:00:27.87+00:20", "1937-01-01T11:40:27+00:00"},
                      // a leap second is kept inside its minute, like a fraction
                      ParseCase{"1990-12-31T23:59:60Z", "1990-12-31T23:59:59+00:00"},
                      ParseCase{"1990-12-31T15:59:60-08:00", "1990-12-31T23:59:59+00:00"},
                      ParseCase{"2016-12-31T23:59:60.5+00:00", "2016-12-31T23:59:59+00:00"},
                      // calendar edges
                      ParseCase{"2024-02-29T12:00:00Z", "2024-02-29T12:00:00+00:00"},
                      ParseCase{"2000-02-29T12:00:00Z", "2000-02-29T12:00:00+00:00"},
                      ParseCase{"0000-01-01T00:00:00Z", "0000-01-01T00:00:00+00:00"},
                      ParseCase{"0000-01-01T05:00:00+05:00", "0000-01-01T00:00:00+00:00"},
                      ParseCase{"9999-12-31T23:59:59.999Z", "9999-12-31T23:59:59+00:00"},
                      ParseCase{"9999-12-31T20:00:00-03:59", "9999-12-31T23:59:00+00:00"}));

// Refused forms: the grammar is strict (two-digit fields, a colon in the offset, nothing before or
// after the text); an offset must stay under 24:00; a date must exist in the calendar; and the UTC
// result must stay within the years 0000 to 9999. For example, 0000-01-01T00:30+01:00 would be
// 23:30 of the year before 0000.
INSTANTIATE_TEST_SUITE_P(
    Refused, ParseDate,
    ::testing::Values(
        ParseCase{"", kNone}, ParseCase{"2024-03-09", kNone},
        ParseCase{"2024-03-09T10:20:30", kNone},       // no offset
        ParseCase{"2024-03-09T10:20Z", kNone},         // no seconds
        ParseCase{"2024-03-09T10:20:30+0300", kNone},  // offset without ":"
        ParseCase{"2024-03-09T10:20:30+03", kNone},
        ParseCase{"2024-03-09T10:20:30Z ", kNone},  // anything after the offset
        ParseCase{"2024-03-09T10:20:30+03:00x", kNone}, ParseCase{" 2024-03-09T10:20:30Z", kNone},
        ParseCase{"2024-03-09T10:20:30.Z", kNone},  // "." without digits
        ParseCase{"2024-03-09T10:20:30,5Z", kNone},
        ParseCase{"2024-03-09T10:20:30+24:00", kNone},  // offset of a whole day
        ParseCase{"2024-03-09T10:20:30+05:60", kNone},
        ParseCase{"2024-03-09T10:20:30\xE2\x88\x92", kNone},
        ParseCase{"2024-03-09T10:20:30\xE2\x88", kNone},
        ParseCase{"2024-03-09T10:20:30\xE2\x80\x93"  // U+2013, a dash, not a minus
                  "05:00",
                  kNone},
        ParseCase{"2024-13-09T10:20:30Z", kNone},  // month 13
        ParseCase{"2024-00-09T10:20:30Z", kNone}, ParseCase{"2024-03-00T10:20:30Z", kNone},
        ParseCase{"2024-04-31T10:20:30Z", kNone},
        ParseCase{"2023-02-29T10:20:30Z", kNone},  // 29 February of a common year
        ParseCase{"1900-02-29T10:20:30Z", kNone}, ParseCase{"2024-03-09T24:00:00Z", kNone},
        ParseCase{"2024-03-09T10:60:00Z", kNone}, ParseCase{"2024-03-09T10:20:61Z", kNone},
        ParseCase{"2024-03-09X10:20:30Z", kNone}, ParseCase{"2024-03-09T10:20:30UTC", kNone},
        ParseCase{"24-03-09T10:20:30Z", kNone}, ParseCase{"+2024-03-09T10:20:30Z", kNone},
        ParseCase{"12024-03-09T10:20:30Z", kNone}, ParseCase{"2024-3-09T10:20:30Z", kNone},
        ParseCase{"2024-03-09T1:20:30Z", kNone},
        ParseCase{"2024-03-09T10:20:30+\xD9\xA0"
                  "3:00",
                  kNone},  // an Arabic-Indic digit
        // instants whose UTC form would leave the four-digit years
        ParseCase{"0000-01-01T00:30:00+01:00", kNone},
        ParseCase{"9999-12-31T23:30:00-01:00", kNone}));

TEST(ParseDate, StoredTextsCompareInTimeOrder) {
    // The same instant written in three ways, and a later one written with an offset that
    // makes its local text look earlier.
    const auto a = parse_date("2024-03-09T10:00:00+02:00");
    const auto b = parse_date("2024-03-09T08:00:00Z");
    const auto c = parse_date(
        "2024-03-09T03:00:00\xE2\x88\x92"
        "05:00");
    // 07:00 at -02:00 is 09:00 UTC, an hour after the other three, even though its local text
    // reads earlier than 10:00.
    const auto later = parse_date("2024-03-09T07:00:00-02:00");
    ASSERT_TRUE(a && b && c && later);
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(*b, *c);
    EXPECT_LT(*a, *later);
    // Every stored text has the same width, since "YYYY-MM-DDTHH:MM:SS+00:00" is 25 characters;
    // that fixed width is what lets plain string comparison follow time order.
    EXPECT_EQ(a->size(), 25u);
}

// date_ranges(n) gives n whole UTC days, oldest first, ending at today's midnight. Each entry
// holds a start, an end and the day of the month of its start. On 9 March this runs from 2 March
// up to 9 March 00:00.
TEST(DateRanges, SevenDaysEndYesterday) {
    const clock::FixedTime fixed(at(2024y / 3 / 9, 10h + 20min + 30s));
    const std::vector<DayRange> days = date_ranges(7);
    const std::vector<DayRange> expected = {
        {"2024-03-02T00:00:00+00:00", "2024-03-03T00:00:00+00:00", 2},
        {"2024-03-03T00:00:00+00:00", "2024-03-04T00:00:00+00:00", 3},
        {"2024-03-04T00:00:00+00:00", "2024-03-05T00:00:00+00:00", 4},
        {"2024-03-05T00:00:00+00:00", "2024-03-06T00:00:00+00:00", 5},
        {"2024-03-06T00:00:00+00:00", "2024-03-07T00:00:00+00:00", 6},
        {"2024-03-07T00:00:00+00:00", "2024-03-08T00:00:00+00:00", 7},
        {"2024-03-08T00:00:00+00:00", "2024-03-09T00:00:00+00:00", 8},
    };
    EXPECT_EQ(days, expected);
}

// Even one millisecond before midnight, the range still ends at the start of today, 1 January, so
// the single day is 31 December of the year before.
TEST(DateRanges, LastInstantOfTodayStillEndsYesterday) {
    const clock::FixedTime fixed(at(2024y / 1 / 1, 23h + 59min + 59s + 999ms));
    const auto days = date_ranges(1);
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0], (DayRange{"2023-12-31T00:00:00+00:00", "2024-01-01T00:00:00+00:00", 31}));
}

// Thirty days back from 5 March 2024 reach 4 February. The day numbers run up to 29 because 2024
// is a leap year, and each end must equal the next start, with no gap.
TEST(DateRanges, ThirtyDaysAcrossALeapFebruary) {
    const clock::FixedTime fixed(at(2024y / 3 / 5, 0h));
    const auto days = date_ranges(30);
    ASSERT_EQ(days.size(), 30u);
    std::vector<unsigned> numbers;
    for (const auto& d : days) numbers.push_back(d.day);
    const std::vector<unsigned> expected = {4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                            14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
                                            24, 25, 26, 27, 28, 29, 1,  2,  3,  4};
    EXPECT_EQ(numbers, expected);
    EXPECT_EQ(days.front().start, "2024-02-04T00:00:00+00:00");
    EXPECT_EQ(days.back().end, "2024-03-05T00:00:00+00:00");
    for (std::size_t i = 1; i < days.size(); ++i) {
        EXPECT_EQ(days[i - 1].end, days[i].start) << i;
    }
}

// The 255 days add up as 30 April itself (1), then May 31, June 30, July 31, August 31, September
// 30, October 31, November 30, December 31 and 1 to 9 January (9), which is 255, so the first
// range starts at 2023-04-30.
TEST(DateRanges, MaximumCountReachesBackAcrossAYear) {
    const clock::FixedTime fixed(at(2024y / 1 / 10, 8h));
    const auto days = date_ranges(255);
    ASSERT_EQ(days.size(), 255u);
    EXPECT_EQ(days.front().start, "2023-04-30T00:00:00+00:00");
    EXPECT_EQ(days.back().end, "2024-01-10T00:00:00+00:00");
}

// A count of zero gives an empty list, not an error.
TEST(DateRanges, ZeroDaysIsEmpty) {
    const clock::FixedTime fixed(at(2024y / 3 / 9, 12h));
    EXPECT_TRUE(date_ranges(0).empty());
}

}  // namespace
}  // namespace oru
