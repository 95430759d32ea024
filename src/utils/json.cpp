/*
 * Implements the non-template parts of the JSON layer: the fixed number layout, JSON string
 * escaping, the quoting used in diagnostics, the naming of offending values, and the detail
 * readers that the header's read_json dispatches to. Every reader refuses by throwing Refusal with
 * its reason text, and those texts are built from describe_found, tick_debug and the refuse_
 * helpers, so their wording stays uniform. texts_from_json is the one place here that turns a
 * Refusal into a failure.
 */
#include "utils/json.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "utils/panic.hpp"

namespace oru {

// Each underscore is dropped and the next character is upper-cased only if it is an ASCII
// lower-case letter: "max_value" gives "maxValue", "a__b" gives "aB", "x_1" gives "x1", and a
// trailing underscore simply vanishes.
std::string snake_to_camel(std::string_view snake) {
    std::string out;
    out.reserve(snake.size());
    bool upper = false;
    for (char c : snake) {
        if (c == '_') {
            upper = true;
            continue;
        }
        out += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        upper = false;
    }
    return out;
}

std::string format_f64(double value) {
    // Zero returns at once with its sign kept, so -0.0 gives "-0.0".
    if (value == 0.0) return std::signbit(value) ? "-0.0" : "0.0";
    char buf[64];
    // Shortest round-trip digits in scientific form: d[.ddd]e±XX.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    (void)ec;
    std::string_view sci(buf, static_cast<std::size_t>(end - buf));
    std::string out;
    if (sci.front() == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    // The mantissa's digits are gathered without the point, and trailing zeros are stripped,
    // keeping at least one digit.
    const auto epos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, epos)) {
        if (c != '.') digits += c;
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    int exp10 = 0;
    // The exponent is read after the 'e', skipping a '+' sign because from_chars accepts only a
    // leading '-'.
    std::from_chars(sci.data() + epos + (sci[epos + 1] == '+' ? 2 : 1), sci.data() + sci.size(),
                    exp10);
    const int n = static_cast<int>(digits.size());
    // Worked example: 12.5 prints as "1.25e+01", so digits is "125", n is 3, exp10 is 1, p is 2
    // and e is -1, which takes the second branch and gives "12.5".
    const int p = exp10 + 1;  // position of the decimal point relative to the digits
    const int e = p - n;      // value = digits × 10^e
    // Whole values up to 16 integer digits get zeros and ".0": 5 ("5e+00") has p 1 and e 0, so it
    // gives "5.0", while 1e21 has p 22 and falls through to "1e21".
    if (e >= 0 && p <= 16) {
        out += digits;
        out.append(static_cast<std::size_t>(e), '0');
        out += ".0";
    } else if (p > 0 && p <= 16) {
        out += digits.substr(0, static_cast<std::size_t>(p));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(p));
    } else if (p > -5 && p <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-p), '0');
        out += digits;
    } else {
        out += digits[0];
        if (n > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += std::to_string(p - 1);
    }
    return out;
}

// Only the quote, the backslash and bytes below 0x20 are escaped; bytes from 0x7f up, UTF-8
// included, pass unchanged.
void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    // Runs of characters that need no escape (nearly every text) go in whole.
    const auto plain = [](unsigned char c) { return c >= 0x20 && c != '"' && c != '\\'; };
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t run = i;
        while (run < text.size() && plain(static_cast<unsigned char>(text[run]))) ++run;
        out.append(text.data() + i, run - i);
        // Otherwise i moves past the byte that stopped the run, which is then escaped below.
        if (run == text.size()) break;
        i = run + 1;
        switch (const auto c = static_cast<unsigned char>(text[run])) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04x", c);
                out += esc;
        }
    }
    out += '"';
}

namespace {

// `text` with the escapes of the diagnostics: the reverse solidus, `delimiter` and every control
// character are escaped (a NUL as \0), so that the whole text shows and nothing in it can end
// the quoting early or cut the message where it is handed on as a C string.
void append_escaped(std::string& out, std::string_view text, char delimiter) {
    // Bytes are taken as unsigned so the range test and hex form below see 0 to 255.
    for (unsigned char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (c == static_cast<unsigned char>(delimiter)) {
                    out += '\\';
                    out += static_cast<char>(c);
                } else if (c < 0x20 || c == 0x7f) {
                    char esc[12];
                    std::snprintf(esc, sizeof esc, "\\u{%x}", c);
                    out += esc;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
}

}  // namespace

// a"b gives "a\"b" with the outer quotes added.
std::string quote_debug(std::string_view text) {
    std::string out = "\"";
    append_escaped(out, text, '"');
    out += '"';
    return out;
}

// Here backticks are escaped and double quotes are left as they are.
std::string tick_debug(std::string_view text) {
    std::string out = "`";
    append_escaped(out, text, '`');
    out += '`';
    return out;
}

// An array or object is named only by its kind, with no contents, and the discarded value falls
// through to "unknown".
std::string describe_found(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return value.get<bool>() ? "boolean `true`" : "boolean `false`";
        case Json::value_t::number_integer:
            return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
        case Json::value_t::number_unsigned:
            return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
        case Json::value_t::number_float: {
            const double d = value.get<double>();
            // format_f64 takes finite values only, so a non-finite double is named `inf` instead.
            return "floating point `" + (std::isfinite(d) ? format_f64(d) : std::string("inf")) +
                   "`";
        }
        case Json::value_t::string:
            return "string " + quote_debug(value.get_ref<const std::string&>());
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::object:
            return "map";
        case Json::value_t::binary:
            return "byte array";
        case Json::value_t::discarded:
            break;
    }
    return "unknown";
}

// For example a string given for an i32 gives "invalid type: string \"x\", expected i32".
void refuse_type(const Json& found, std::string_view expected) {
    throw Refusal("invalid type: " + describe_found(found) + ", expected " + std::string(expected));
}

std::string texts_to_json(const std::vector<std::string>& texts) {
    return to_json(texts);
}

std::vector<std::string> texts_from_json(std::string_view stored, std::string_view what) {
    try {
        // A Refusal from parsing or from reading the array is handed to fail, prefixed with
        // "<what> do not read: ".
        return read_json<std::vector<std::string>>(parse_stored_json(stored));
    } catch (const Refusal& refused) {
        fail(std::string(what) + " do not read: " + refused.what());
    }
}

namespace detail {

// Only a JSON string is accepted; a number is not turned into text.
std::string read_text(const Json& value) {
    if (!value.is_string()) refuse_type(value, "a string");
    return value.get<std::string>();
}

// Non-negative parsed integers are held as unsigned by nlohmann, so both integer kinds are
// range-checked; 2147483648 gives "invalid value: integer `2147483648`, expected i32", and 5.0 is
// a type refusal, "floating point `5.0`".
std::int32_t read_i32(const Json& value) {
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
            throw Refusal("invalid value: integer `" + std::to_string(v) + "`, expected i32");
        }
        return static_cast<std::int32_t>(v);
    }
    if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        if (v < std::numeric_limits<std::int32_t>::min() ||
            v > std::numeric_limits<std::int32_t>::max()) {
            throw Refusal("invalid value: integer `" + std::to_string(v) + "`, expected i32");
        }
        return static_cast<std::int32_t>(v);
    }
    refuse_type(value, "i32");
}

// Only the unsigned kind can exceed the range: 9223372036854775808 is refused, and any signed
// integer fits.
std::int64_t read_i64(const Json& value) {
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            throw Refusal("invalid value: integer `" + std::to_string(v) + "`, expected i64");
        }
        return static_cast<std::int64_t>(v);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    refuse_type(value, "i64");
}

// Any number is accepted, integers included, converted to double.
double read_f64(const Json& value) {
    if (!value.is_number()) refuse_type(value, "f64");
    return value.get<double>();
}

bool read_bool(const Json& value) {
    if (!value.is_boolean()) refuse_type(value, "a boolean");
    return value.get<bool>();
}

namespace {

// The wording follows the count: three names give "expected one of `a`, `b`, `c`".
std::string expected_variants(const std::string_view* names, std::size_t count) {
    auto tick = [](std::string_view n) { return "`" + std::string(n) + "`"; };
    if (count == 0) return "there are no variants";
    if (count == 1) return "expected " + tick(names[0]);
    if (count == 2) return "expected " + tick(names[0]) + " or " + tick(names[1]);
    std::string out = "expected one of ";
    for (std::size_t i = 0; i < count; ++i) {
        if (i) out += ", ";
        out += tick(names[i]);
    }
    return out;
}

// Names are compared exactly, case included, and the first match wins.
std::size_t find_variant(const std::string& given, const std::string_view* names,
                         std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (names[i] == given) return i;
    }
    throw Refusal("unknown variant " + tick_debug(given) + ", " + expected_variants(names, count));
}

}  // namespace

// A variant comes as a string "A" or as a one-member object {"A": null}; the type name is not
// used.
std::size_t read_enum_index(const Json& value, std::string_view /*type_name*/,
                            const std::string_view* names, std::size_t count) {
    if (value.is_string()) return find_variant(value.get<std::string>(), names, count);
    if (value.is_object()) {
        // An empty object or one with several members is refused before any name is looked up.
        if (value.size() != 1) throw Refusal("invalid value: map, expected map with a single key");
        const auto it = value.begin();
        const std::size_t index = find_variant(it.key(), names, count);
        // The name is checked before the value, so {"Z": 1} with an unknown Z is refused as an
        // unknown variant.
        if (!it.value().is_null()) refuse_type(it.value(), "unit variant");
        return index;
    }
    refuse_type(value, "string or map");
}

std::size_t read_one_of(const Json& value, const std::string_view* allowed, std::size_t count) {
    if (!value.is_string()) refuse_type(value, "a string");
    return find_variant(value.get<std::string>(), allowed, count);
}

void refuse_missing(std::string_view key) {
    throw Refusal("missing field `" + std::string(key) + "`");
}

// For example 1, Range and 2 give "invalid length 1, expected struct Range with 2 elements".
void refuse_short(std::size_t got, std::string_view record, std::size_t wanted) {
    throw Refusal("invalid length " + std::to_string(got) + ", expected struct " +
                  std::string(record) + " with " + std::to_string(wanted) +
                  (wanted == 1 ? " element" : " elements"));
}

// Only the count given is reported, not the record or the number it expects.
void refuse_long(std::size_t got) {
    throw Refusal("invalid length " + std::to_string(got) + ", expected fewer elements in array");
}

}  // namespace detail
}  // namespace oru
