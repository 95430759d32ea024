/*
 * Checks how the app's values are written to JSON and read back. Numbers are written with the
 * fewest digits that read back to the same double, plain or with an exponent depending on their
 * decimal point, and random samples are compared against a printf-based count of those digits.
 * Records, enumerations, texts, pages and error debug forms each have an exact expected text. The
 * readers take either an object or a pair, and every refused input must give one exact reason. The
 * stored-text reader must agree with the general parser on well-formed input, but it refuses
 * duplicate members and trailing text.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "utils/types.hpp"

namespace oru {
namespace {

using ::testing::StartsWith;

// min is written before max, and whole numbers keep a ".0".
TEST(RangeText, StoredForm) {
    EXPECT_EQ(range_to_json({5, 10}), R"({"min":5.0,"max":10.0})");
}

TEST(RangeText, StoredFormOfTheUsualRanges) {
    // 1e21 has the digit "1" with its point at 22, past the plain limit of 16, so it gets an
    // exponent. 0.1 has its point at 0, so it stays plain.
    EXPECT_EQ(range_to_json({0.1, 1e21}), R"({"min":0.1,"max":1e21})");
    EXPECT_EQ(range_to_json({-0.5, 0}), R"({"min":-0.5,"max":0.0})");
    // A range whose min is above its max is neither swapped nor refused.
    EXPECT_EQ(range_to_json({10, 5}), R"({"min":10.0,"max":5.0})");  // kept as given
}

// NaN and infinities have no JSON number form, so each end becomes null on its own.
TEST(RangeText, NonFiniteNumbersAreNull) {
    EXPECT_EQ(range_to_json({std::numeric_limits<double>::quiet_NaN(),
                             -std::numeric_limits<double>::infinity()}),
              R"({"min":null,"max":null})");
}

// --- number layout ----------------------------------------------------------------------

struct Layout {
    // The double given to format_f64.
    double value;
    // The exact expected text. It is also read back with strtod, which must give the same bits.
    const char* text;
};

// Layout follows the point of the shortest digits: plain while -5 < point <= 16, otherwise an
// exponent. 1e-5 is 0.1×10^-4, so it is plain "0.00001". 1e-6 has its point at -5, so it becomes
// "1e-6". 9999999999999998 has its point at 16 and stays plain, while 1e16 has it at 17.
TEST(NumberLayout, ShortestDigitsLaidOutByTheirExponent) {
    const Layout cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {5, "5.0"},
        {120, "120.0"},
        {-120, "-120.0"},
        {1e15, "1000000000000000.0"},
        {9007199254740993.0, "9007199254740992.0"},  // nearest double of 2^53 + 1
        {9999999999999998.0, "9999999999999998.0"},
        {1e16, "1e16"},
        {1.5e17, "1.5e17"},
        {123456789012345678.0, "1.2345678901234568e17"},
        {1e21, "1e21"},
        {12.5, "12.5"},
        {3.14159, "3.14159"},
        {1234567890123456.7, "1234567890123456.8"},
        {0.25, "0.25"},
        {0.1, "0.1"},
        {-0.5, "-0.5"},
        {0.1 + 0.2, "0.30000000000000004"},
        {0.001, "0.001"},
        {0.000123456789, "0.000123456789"},
        {1e-5, "0.00001"},
        {1.2e-5, "0.000012"},
        {1e-6, "1e-6"},
        {1.2e-6, "1.2e-6"},
        {2.5e-7, "2.5e-7"},
        {-2.5e-7, "-2.5e-7"},
        {5e-324, "5e-324"},
        {DBL_MIN, "2.2250738585072014e-308"},
        {DBL_MAX, "1.7976931348623157e308"},
        {-DBL_MAX, "-1.7976931348623157e308"},
    };
    // The trace names the failing case, because the table is checked in one loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(format_f64(c.value), c.text);
        // The comparison is bit for bit, so "-0.0" must read back as negative zero and not compare
        // equal to 0.0.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(std::strtod(c.text, nullptr)),
                  std::bit_cast<std::uint64_t>(c.value));
    }
}

// The fewest significant digits that read back as `value`, found with printf: an account of
// "shortest" that does not share the writer's code.
struct Shortest {
    // Only for zero could a single "0" remain, since trailing zeros are stripped down to one
    // digit.
    std::string digits;  // no leading or trailing zeros
    // Example: 1.5e17 is 0.15×10^18, so digits is "15" and point is 18.
    int point;           // value = 0.digits × 10^point
};

// Tries 1 to 17 significant digits and keeps the first count that strtod reads back exactly. Every
// finite double needs at most 17.
Shortest shortest_by_printf(double value) {
    char buf[64];
    for (int precision = 1; precision <= 17; ++precision) {
        // "%.*e" with precision-1 digits after the point prints exactly precision significant
        // digits.
        std::snprintf(buf, sizeof buf, "%.*e", precision - 1, value);
        // Too few digits name a different double, so the next precision is tried.
        if (std::strtod(buf, nullptr) != value) continue;
        std::string text(buf);
        const auto e = text.find('e');
        std::string digits;
        // Only the mantissa before 'e' is kept, and the point and any sign are dropped.
        for (char c : text.substr(0, e)) {
            if (c >= '0' && c <= '9') digits += c;
        }
        while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
        // "%e" puts one digit before the point, so the point is the printed exponent plus one.
        // "1.5e+17" gives 17 + 1 = 18.
        return {digits, std::atoi(text.c_str() + e + 1) + 1};
    }
    // Reached only when no precision reads back, as with NaN, which never compares equal.
    return {};
}

// Reduces a written number to the form of Shortest::digits, so the two can be compared. "0.00001"
// becomes "1", and "120.0" becomes "1200" and then "12".
std::string significant_digits(const std::string& written) {
    std::string digits;
    for (char c : written.substr(0, written.find('e'))) {
        if (c >= '0' && c <= '9') digits += c;
    }
    // With all zeros, find_first_not_of gives npos and the erase clears the whole string.
    digits.erase(0, digits.find_first_not_of('0'));
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    return digits;
}

std::vector<double> sample_doubles() {
    // A fixed seed gives the same sample on every run, so a failure can be repeated.
    std::mt19937_64 rng(0x5eed'0f'0a'75);
    std::vector<double> out;
    // Powers of ten from 1e-9 to 1e19 cover both layout boundaries, at point -5 and point 16.
    std::uniform_real_distribution<double> decades(-9.0, 19.0);
    // Every integer within ±2^53 is exact as a double.
    std::uniform_int_distribution<std::int64_t> integers(-(std::int64_t{1} << 53),
                                                         std::int64_t{1} << 53);
    // 60000 values, which the round-trip test pairs into 30000 ranges.
    while (out.size() < 60000) {
        double v = 0;
        // Cycles through the three sources by index. A rejected value leaves the size unchanged,
        // so the same source draws again.
        switch (out.size() % 3) {
            case 0:
                // Raw bit patterns also produce subnormals, NaNs and infinities.
                v = std::bit_cast<double>(rng());
                break;  // any bit pattern
            case 1:
                v = std::pow(10.0, decades(rng));
                break;  // the plain layouts' decades
            case 2:
                v = static_cast<double>(integers(rng));
                break;
        }
        // Non-finite values are written as null, and zero has no significant digits to compare, so
        // the table above covers both.
        if (std::isfinite(v) && v != 0) out.push_back(v);
    }
    return out;
}

TEST(NumberLayout, RandomNumbersAreShortestAndPlainOnlyInsideTheirDecades) {
    for (double v : sample_doubles()) {
        const std::string written = format_f64(v);
        // The sign is checked separately below, so the digits are taken from the magnitude.
        const Shortest want = shortest_by_printf(std::fabs(v));
        SCOPED_TRACE(written);
        ASSERT_EQ(significant_digits(written), want.digits);
        // The same layout rule as the table: plain while -5 < point <= 16.
        const bool plain = want.point > -5 && want.point <= 16;
        ASSERT_EQ(written.find('e') == std::string::npos, plain);
        // A plain number always has a point ("5.0"). An exponent form has one only with more than
        // one digit: "1e16", but "1.5e17".
        ASSERT_EQ(written.find('.') != std::string::npos, plain || want.digits.size() > 1);
        ASSERT_EQ(written.front() == '-', v < 0);
    }
}

// Each range goes through both readers: range_from_json for stored text, and range_from_value for
// what the general parser hands over.
TEST(NumberLayout, RandomRangesRoundTripBitForBit) {
    const auto values = sample_doubles();
    // i + 1 < size stops before an unpaired last value.
    for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
        const Range range{values[i], values[i + 1]};
        const std::string text = range_to_json(range);
        SCOPED_TRACE(text);
        const Range stored = range_from_json(text);
        const Range sent = range_from_value(Json::parse(text));
        for (const Range& back : {stored, sent}) {
            ASSERT_EQ(std::bit_cast<std::uint64_t>(back.min),
                      std::bit_cast<std::uint64_t>(range.min));
            ASSERT_EQ(std::bit_cast<std::uint64_t>(back.max),
                      std::bit_cast<std::uint64_t>(range.max));
        }
    }
    // Signed zeros are absent from the sample, so they are checked here.
    const Range zeros = range_from_json(range_to_json({-0.0, 0.0}));
    EXPECT_TRUE(std::signbit(zeros.min));
    EXPECT_FALSE(std::signbit(zeros.max));
}

// --- writers ----------------------------------------------------------------------------

TEST(JsonWriter, RecordsAndEnumerations) {
    // Members come in the order token, auth, locale, and enumerations are written by name.
    EXPECT_EQ(to_json(AppData{"tok", AuthState::InvalidToken, Locale::ar}),
              R"({"token":"tok","auth":"InvalidToken","locale":"ar"})");
    EXPECT_EQ(to_json(AuthState::ExpiredToken), R"("ExpiredToken")");
    EXPECT_EQ(to_json(AuthState::Unauthenticated), R"("Unauthenticated")");
    EXPECT_EQ(to_json(Locale::en), R"("en")");
    // An empty optional is written as null.
    EXPECT_EQ(to_json(std::optional<std::string>{}), "null");
}

TEST(JsonWriter, TextsAreEscaped) {
    EXPECT_EQ(to_json(std::string("a\"b\\c\nd\te\x01 \xD8\xB9")),
              "\"a\\\"b\\\\c\\nd\\te\\u0001 \xD8\xB9\"");
    // Escapes at either end and side by side, control characters, and what stays as it is.
    const std::pair<std::string, std::string> cases[] = {
        {"", R"("")"},
        {"\"", R"("\"")"},
        {"\\\\", R"("\\\\")"},
        {"\r\b\fx\x1f", R"("\r\b\fx\u001f")"},
        {std::string("\0end", 4), R"("\u0000end")"},
        {"\x7f/'", "\"\x7f/'\""},
        {"plain text", R"("plain text")"},
    };
    // Streaming the text labels the failing case.
    for (const auto& [text, written] : cases) EXPECT_EQ(to_json(text), written) << text;
}

// pageSize is not the row count. One row on page 3 of 41 items still reports 20, and totalPages is
// 41/20 rounded up, giving 3. With no items, both are 0.
TEST(JsonWriter, PagesCountTheirRows) {
    EXPECT_EQ(to_json(make_page<Range>({}, 1, 0)),
              R"({"data":[],"page":1,"pageSize":0,"totalPages":0,"totalItems":0})");
    EXPECT_EQ(
        to_json(make_page<Range>({{5, 10}}, 3, 41)),
        R"({"data":[{"min":5.0,"max":10.0}],"page":3,"pageSize":20,"totalPages":3,"totalItems":41})");
    // Twenty items exactly fill one page, so total_pages is 1, not 2.
    const auto full = make_page<Range>({}, 1, 20);
    EXPECT_EQ(full.total_pages, 1);
    EXPECT_EQ(full.page_size, 20);
}

TEST(AppErrorDebugForm, QuotesTheMessage) {
    EXPECT_EQ(debug_form({"Test not found"}), R"(Generic("Test not found"))");
    // Quotes and backslashes inside the message are escaped.
    EXPECT_EQ(debug_form({R"(say "hi" \ now)"}), R"(Generic("say \"hi\" \\ now"))");
}

// --- readers: what is accepted ------------------------------------------------------------

TEST(RangeReader, AcceptsObjectsAndPairs) {
    // Member order is free, and unknown members such as "unit" are ignored.
    const Range object = range_from_value(Json::parse(R"({"max":10,"min":5,"unit":"x"})"));
    EXPECT_EQ(object.min, 5.0);
    EXPECT_EQ(object.max, 10.0);
    const Range pair = range_from_value(Json::parse("[5,10.5]"));
    EXPECT_EQ(pair.min, 5.0);
    EXPECT_EQ(pair.max, 10.5);
    // Integers outside the double's exact range read as the nearest double: 2^64-1 becomes 2^64.
    const Range wide = range_from_value(Json::parse("[-9223372036854775808,18446744073709551615]"));
    EXPECT_EQ(wide.min, -9223372036854775808.0);
    EXPECT_EQ(wide.max, 18446744073709551616.0);  // the nearest double
    // An upper-case E and a negative exponent are both accepted.
    const Range exponents = range_from_value(Json::parse("[1E2,-2.5e-1]"));
    EXPECT_EQ(exponents.min, 100.0);
    EXPECT_EQ(exponents.max, -0.25);
}

TEST(RangeReader, ChannelKeepsTheLastOfARepeatedMember) {
    // What the call channel's parser hands over: one member, its last value.
    const Range r = range_from_value(Json::parse(R"({"min":1,"max":3,"min":2})"));
    // The earlier "min" of 1 is dropped, leaving 2.
    EXPECT_EQ(r.min, 2.0);
}

TEST(DurationReader, AcceptsObjectsAndPairs) {
    const auto read = [](const char* json) { return duration_from_value(Json::parse(json)); };
    // Missing members and null members both read as nullopt.
    const Duration empty = read("{}");
    EXPECT_EQ(empty.from, std::nullopt);
    EXPECT_EQ(empty.to, std::nullopt);
    const Duration open_start = read(R"({"to":"2024-03-09T00:00:00+00:00","from":null,"x":1})");
    EXPECT_EQ(open_start.from, std::nullopt);
    EXPECT_EQ(open_start.to, "2024-03-09T00:00:00+00:00");
    const Duration pair = read(R"(["a",null])");
    EXPECT_EQ(pair.from, "a");
    EXPECT_EQ(pair.to, std::nullopt);
    // An empty text stays an empty text, not nullopt.
    EXPECT_EQ(read(R"({"from":""})").from, "");
}

TEST(LocaleReader, AcceptsNamesAndUnitObjects) {
    const auto read = [](const char* json) { return locale_from_name(Json::parse(json)); };
    EXPECT_EQ(read(R"("en")"), Locale::en);
    EXPECT_EQ(read(R"("ar")"), Locale::ar);
    // A single-key object with a null value names the locale as well as a plain string does.
    EXPECT_EQ(read(R"({"ar":null})"), Locale::ar);
    EXPECT_EQ(read(R"({"en":null})"), Locale::en);
}

TEST(ScalarReader, I32Bounds) {
    EXPECT_EQ(read_json<std::int32_t>(Json::parse("-2147483648")), -2147483648);
    EXPECT_EQ(read_json<std::int32_t>(Json::parse("2147483647")), 2147483647);
    // "-0" is an integer, so it is accepted, unlike the refused "20.0".
    EXPECT_EQ(read_json<std::int32_t>(Json::parse("-0")), 0);
}

// --- readers: refusals --------------------------------------------------------------------

struct RefusalCase {
    // The reader's name, dispatched by read_with.
    const char* reader;
    const char* json;  // as the call channel hands it over
    // The exact text Refusal::what() must return.
    const char* reason;
};

// Runs the named reader and discards its result, since only a refusal matters. A name with no
// match reads nothing, so that case fails as "accepted".
void read_with(std::string_view reader, const Json& v) {
    if (reader == "Range") (void)range_from_value(v);
    if (reader == "Duration") (void)duration_from_value(v);
    if (reader == "Locale") (void)locale_from_name(v);
    if (reader == "AppData") (void)read_json<AppData>(v);
    if (reader == "i32") (void)read_json<std::int32_t>(v);
    if (reader == "f64") (void)read_json<double>(v);
    if (reader == "text") (void)read_json<std::string>(v);
    if (reader == "bool") (void)read_json<bool>(v);
    if (reader == "list") (void)read_json<std::vector<std::string>>(v);
    if (reader == "optional") (void)read_json<std::optional<std::int32_t>>(v);
}

class Refusals : public ::testing::TestWithParam<RefusalCase> {};

// Lets gtest print each parameter by its reader and input in test names and failure output.
void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.reader << " " << c.json;
}

// Passes only when a Refusal carries exactly the expected reason. Other exception types are not
// caught here.
TEST_P(Refusals, GiveTheirReason) {
    const auto& c = GetParam();
    try {
        read_with(c.reader, Json::parse(c.json));
        ADD_FAILURE() << "accepted";
    } catch (const Refusal& r) {
        EXPECT_EQ(std::string(r.what()), c.reason);
    }
}

// Too short and too long arrays give different wording. Member names are matched by exact case, so
// "Min" and "MAX" leave "min" missing.
INSTANTIATE_TEST_SUITE_P(
    Range, Refusals,
    ::testing::Values(
        RefusalCase{"Range", "[5]", "invalid length 1, expected struct Range with 2 elements"},
        RefusalCase{"Range", "[]", "invalid length 0, expected struct Range with 2 elements"},
        RefusalCase{"Range", "[1,2,3]", "invalid length 3, expected fewer elements in array"},
        RefusalCase{"Range", R"({"min":"5","max":6})", R"(invalid type: string "5", expected f64)"},
        // a refused member wins over a member that is missing
        RefusalCase{"Range", R"({"min":"x"})", R"(invalid type: string "x", expected f64)"},
        RefusalCase{"Range", R"({"max":null})", "invalid type: null, expected f64"},
        RefusalCase{"Range", "{}", "missing field `min`"},
        RefusalCase{"Range", R"({"max":1})", "missing field `min`"},
        RefusalCase{"Range", R"({"min":1})", "missing field `max`"},
        RefusalCase{"Range", R"({"Min":1,"MAX":2})", "missing field `min`"},
        RefusalCase{"Range", R"([1,true])", "invalid type: boolean `true`, expected f64"},
        RefusalCase{"Range", R"([[1],2])", "invalid type: sequence, expected f64"},
        RefusalCase{"Range", R"({"min":{},"max":2})", "invalid type: map, expected f64"},
        RefusalCase{"Range", "true", "invalid type: boolean `true`, expected struct Range"},
        RefusalCase{"Range", "null", "invalid type: null, expected struct Range"},
        RefusalCase{"Range", "5.5", "invalid type: floating point `5.5`, expected struct Range"},
        RefusalCase{"Range", R"("5,10")",
                    R"(invalid type: string "5,10", expected struct Range)"}));

// Duration members must be texts or null, and the pair form needs exactly two elements.
INSTANTIATE_TEST_SUITE_P(
    Duration, Refusals,
    ::testing::Values(
        RefusalCase{"Duration", R"({"from":5})", "invalid type: integer `5`, expected a string"},
        RefusalCase{"Duration", R"({"to":false})",
                    "invalid type: boolean `false`, expected a string"},
        RefusalCase{"Duration", R"({"from":["a"]})", "invalid type: sequence, expected a string"},
        RefusalCase{"Duration", "[]", "invalid length 0, expected struct Duration with 2 elements"},
        RefusalCase{"Duration", R"(["a"])",
                    "invalid length 1, expected struct Duration with 2 elements"},
        RefusalCase{"Duration", R"(["a",null,"b"])",
                    "invalid length 3, expected fewer elements in array"},
        RefusalCase{"Duration", R"([null,-1])", "invalid type: integer `-1`, expected a string"},
        RefusalCase{"Duration", R"("2024")",
                    R"(invalid type: string "2024", expected struct Duration)"},
        RefusalCase{"Duration", "null", "invalid type: null, expected struct Duration"}));

// Names are case-sensitive, and an object must hold exactly one known key whose value is null.
INSTANTIATE_TEST_SUITE_P(
    Locale, Refusals,
    ::testing::Values(
        RefusalCase{"Locale", R"("kr")", "unknown variant `kr`, expected `en` or `ar`"},
        RefusalCase{"Locale", R"("EN")", "unknown variant `EN`, expected `en` or `ar`"},
        RefusalCase{"Locale", R"("")", "unknown variant ``, expected `en` or `ar`"},
        RefusalCase{"Locale", R"({"kr":null})", "unknown variant `kr`, expected `en` or `ar`"},
        RefusalCase{"Locale", R"({"en":1})", "invalid type: integer `1`, expected unit variant"},
        RefusalCase{"Locale", R"({"ar":"ar"})",
                    R"(invalid type: string "ar", expected unit variant)"},
        RefusalCase{"Locale", "{}", "invalid value: map, expected map with a single key"},
        RefusalCase{"Locale", R"({"en":null,"ar":null})",
                    "invalid value: map, expected map with a single key"},
        RefusalCase{"Locale", "null", "invalid type: null, expected string or map"},
        RefusalCase{"Locale", "0", "invalid type: integer `0`, expected string or map"},
        RefusalCase{"Locale", R"(["en"])", "invalid type: sequence, expected string or map"}));

// i32 refuses every float, even an integral one such as 2e1, which the reason shows as `20.0`.
// Integers out of range are refused as invalid values, not invalid types.
INSTANTIATE_TEST_SUITE_P(
    Scalars, Refusals,
    ::testing::Values(
        RefusalCase{"i32", "2147483648", "invalid value: integer `2147483648`, expected i32"},
        RefusalCase{"i32", "-2147483649", "invalid value: integer `-2147483649`, expected i32"},
        RefusalCase{"i32", "18446744073709551615",
                    "invalid value: integer `18446744073709551615`, expected i32"},
        RefusalCase{"i32", "20.0", "invalid type: floating point `20.0`, expected i32"},
        RefusalCase{"i32", "5.0", "invalid type: floating point `5.0`, expected i32"},
        RefusalCase{"i32", "2e1", "invalid type: floating point `20.0`, expected i32"},
        RefusalCase{"i32", "-0.5", "invalid type: floating point `-0.5`, expected i32"},
        RefusalCase{"i32", "1e300", "invalid type: floating point `1e300`, expected i32"},
        RefusalCase{"i32", R"("5")", R"(invalid type: string "5", expected i32)"},
        RefusalCase{"i32", "null", "invalid type: null, expected i32"},
        RefusalCase{"f64", R"("1.5")", R"(invalid type: string "1.5", expected f64)"},
        RefusalCase{"f64", "false", "invalid type: boolean `false`, expected f64"},
        RefusalCase{"text", "5", "invalid type: integer `5`, expected a string"},
        RefusalCase{"text", "null", "invalid type: null, expected a string"},
        RefusalCase{"text", R"({"a":1})", "invalid type: map, expected a string"},
        RefusalCase{"bool", "1", "invalid type: integer `1`, expected a boolean"},
        RefusalCase{"bool", R"("true")", R"(invalid type: string "true", expected a boolean)"},
        RefusalCase{"list", R"("a")", R"(invalid type: string "a", expected a sequence)"},
        RefusalCase{"list", R"(["a",1])", "invalid type: integer `1`, expected a string"},
        RefusalCase{"optional", "1.5", "invalid type: floating point `1.5`, expected i32"},
        RefusalCase{"text", R"(["x"])", "invalid type: sequence, expected a string"},
        // the quoted text keeps its escapes
        RefusalCase{"f64", R"("a\"b\\c\nd")",
                    R"(invalid type: string "a\"b\\c\nd", expected f64)"}));

INSTANTIATE_TEST_SUITE_P(
    Records, Refusals,
    ::testing::Values(
        RefusalCase{"AppData", "{}", "missing field `token`"},
        // the first missing member in declaration order, not in the order of the names
        RefusalCase{"AppData", R"({"token":"t"})", "missing field `auth`"},
        RefusalCase{"AppData", R"({"auth":"Authenticated"})", "missing field `token`"},
        // members are examined in the byte order of their names: "auth" before "token"
        RefusalCase{"AppData", R"({"token":5,"auth":"Nope"})",
                    "unknown variant `Nope`, expected one of `Unauthenticated`, "
                    "`Authenticated`, `InvalidToken`, `ExpiredToken`"},
        RefusalCase{"AppData", R"({"token":5,"locale":"en"})",
                    "invalid type: integer `5`, expected a string"},
        RefusalCase{"AppData", R"(["t","Authenticated"])",
                    "invalid length 2, expected struct AppData with 3 elements"},
        RefusalCase{"AppData", R"("t")", R"(invalid type: string "t", expected struct AppData)"}));

// --- stored texts -------------------------------------------------------------------------

// Same value, same kind of value (unsigned, signed or floating number) at every level.
bool same_value(const Json& a, const Json& b) {
    // Differing kinds fail here first, so 1 and 1.0 are different values.
    if (a.type() != b.type()) return false;
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        for (const auto& [key, value] : a.items()) {
            // Keys are looked up, so member order is ignored, and equal sizes rule out extra keys
            // in b.
            if (!b.contains(key) || !same_value(value, b.at(key))) return false;
        }
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!same_value(a[i], b[i])) return false;
        }
        return true;
    }
    if (a.is_number_float()) {
        // -0.0 == 0.0 is true, so signs are compared as well.
        return std::signbit(a.get<double>()) == std::signbit(b.get<double>()) && a == b;
    }
    return a == b;
}

// Stored texts are read as the general reader reads them, whichever way they are written.
TEST(StoredJson, ReadsEveryWellFormedTextAsTheGeneralReaderDoes) {
    // Forty nested arrays around a single 1.
    const std::string deep = std::string(40, '[') + "1" + std::string(40, ']');
    // Covers whitespace, -0 beside -0.0, values just past the 64-bit integer limits, escapes and
    // surrogate pairs, raw UTF-8, and an empty key.
    const std::string texts[] = {
        R"({"min":1.5,"max":4.5})",
        R"({"min":0.0,"max":100.0})",
        "[]",
        "{}",
        "[5,10.5]",
        R"(["Positive","Negative"])",
        " \t[ 5 ,\r\n 10.5 ]\n ",
        R"({"min":-0.0,"max":-0})",
        "0",
        "-0",
        "1e21",
        "-1.5E-3",
        "2.5e+2",
        "123456789012345678",
        "18446744073709551615",
        "18446744073709551616",
        "-9223372036854775808",
        "-9223372036854775809",
        R"("a\"b\\c\/d\b\f\n\r\t")",
        R"("\u00e9\ud83d\ude00")",
        "\"\xC3\xA9\"",
        R"({"a":{"b":[1,[2,{}]],"c":null},"d":[true,false]})",
        "true",
        "null",
        R"({"": ""})",
        deep,
    };
    for (const auto& text : texts) {
        EXPECT_TRUE(same_value(parse_stored_json(text), Json::parse(text))) << text;
    }
}

// The stored reader accepts the pair form, whitespace, extra members and any member order.
TEST(StoredRange, ReadsWhatWasWrittenAndHarmlessVariants) {
    const Range spaced = range_from_json(" \t[ 5 ,\r\n 10.5 ]\n ");
    EXPECT_EQ(spaced.min, 5.0);
    EXPECT_EQ(spaced.max, 10.5);
    const Range extra = range_from_json(R"({"min":1,"max":2,"x":[]})");
    EXPECT_EQ(extra.min, 1.0);
    EXPECT_EQ(extra.max, 2.0);
    const Range reordered = range_from_json(R"({ "max" : 1e21 , "min" : -0.5 })");
    EXPECT_EQ(reordered.min, -0.5);
    EXPECT_EQ(reordered.max, 1e21);
}

// Unlike the channel's reader, the stored reader refuses repeated members and anything after the
// value. The lambda turns each refusal into its reason text.
TEST(StoredRange, RefusesWhatItDidNotWrite) {
    const auto reason = [](std::string_view text) -> std::string {
        try {
            (void)range_from_json(text);
        } catch (const Refusal& r) {
            return r.what();
        }
        return "accepted";
    };
    EXPECT_EQ(reason(R"({"min":1,"min":2,"max":3})"), "duplicate field `min`");
    EXPECT_EQ(reason(R"({"min":1,"max":2,"max":3})"), "duplicate field `max`");
    // The object is 17 characters long, so the "x" sits at column 18.
    EXPECT_EQ(reason(R"({"min":1,"max":2}x)"), "trailing characters at line 1 column 18");
    EXPECT_EQ(reason("{\"min\":1,\"max\":2}\n\n  }"), "trailing characters at line 3 column 3");
    // "[1,2]" and a space fill columns 1 to 6, so the second array starts at column 7.
    EXPECT_EQ(reason("[1,2] [3,4]"), "trailing characters at line 1 column 7");
    // Only the refusal is checked here, not its wording.
    EXPECT_NE(reason("[1,2,3]"), "accepted");  // a third element
    EXPECT_EQ(reason("[5]"), "invalid length 1, expected struct Range with 2 elements");
    EXPECT_EQ(reason("[]"), "invalid length 0, expected struct Range with 2 elements");
    EXPECT_EQ(reason("{}"), "missing field `min`");
    EXPECT_EQ(reason(R"({"min":"5","max":6})"), R"(invalid type: string "5", expected f64)");
    EXPECT_EQ(reason(R"({"max":2})"), "missing field `min`");
    // A text cut short is broken JSON, not a value followed by something else.
    EXPECT_THAT(reason(R"({"min":1,)"), StartsWith("invalid JSON at line 1"));
    EXPECT_THAT(reason("[1,"), StartsWith("invalid JSON at line 1"));
    // Empty text holds no value at all, so it is broken JSON.
    EXPECT_THAT(reason(""), StartsWith("invalid JSON at line 1"));
    EXPECT_THAT(reason("[1,2,]"), StartsWith("invalid JSON at line 1"));
    // NaN is not a JSON token, so the text is broken rather than holding a wrong type.
    EXPECT_THAT(reason("[NaN,1]"), StartsWith("invalid JSON at line 1"));
}

}  // namespace
}  // namespace oru
