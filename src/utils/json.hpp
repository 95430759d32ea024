// The exchange forms: the compact JSON writer and the value readers shared by every record.
//
// Written JSON is compact, members in declaration order, every member present (an empty
// optional and a non-finite number as null). Numbers use one fixed layout (`format_f64`) that
// is also part of stored data (the `normal` columns). Readers refuse a value by throwing
// `Refusal` with the reason text that reaches the interface.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "utils/reflect.hpp"

namespace oru {

using Json = nlohmann::json;

// A value a reader does not accept; `what()` is the reason.
class Refusal : public std::runtime_error {
  public:
    explicit Refusal(std::string reason) : std::runtime_error(std::move(reason)) {}
};

// A refused argument: rejects the call with "invalid args `key` for command `name`: reason".
// Thrown by the decoding of a command's arguments, or by the command's own check of a value
// before anything is written.
struct ArgRefused {
    std::string key;
    std::string reason;
};

// The argument check of a number with a lower bound: refuses `value` below `least` under
// `key` as the readers word a range refusal: "invalid value: integer `-1`, expected <what>".
void refuse_below(std::string_view key, std::int64_t value, std::int64_t least,
                  std::string_view what);

// The argument check of a search text: refuses a text that holds a NUL character under `key`
// ("invalid value: string \"a\\0b\", expected a search text without NUL characters"). The
// database's LIKE ends a pattern at its first NUL, so such a text would match far more than it
// says (a lone NUL, everything).
void refuse_search_with_nul(std::string_view key, std::string_view text);

// Shortest round-trip decimal of a finite double, laid out by its decimal exponent:
// 5 → "5.0", 12.5 → "12.5", 1e-5 → "0.00001", 1e21 → "1e21".
std::string format_f64(double value);

// A JSON string literal (quotes included) with the escapes of the compact writer.
void append_json_string(std::string& out, std::string_view text);

// A text quoted the way diagnostics show it: "a\"b", with \n, \t and the like escaped.
std::string quote_debug(std::string_view text);

// The same escapes between backticks, as refusal reasons name a given text: `a\`b`, `a\0b`.
std::string tick_debug(std::string_view text);

// Describes an offending value the way refusal reasons name it: "null", "boolean `true`",
// "integer `5`", "floating point `5.5`", "string \"x\"", "sequence", "map".
std::string describe_found(const Json& value);

[[noreturn]] void refuse_type(const Json& found, std::string_view expected);

// How deep arrays and objects from outside may nest: far above anything the interface sends
// or the program stores, far below what would exhaust a thread's stack.
inline constexpr std::size_t kJsonDepthLimit = 512;

// Parses a JSON text kept in the database. Strict: trailing characters and a member given
// twice are refused (`Refusal`, with the line and column where the reader stopped), as are
// nesting deeper than `kJsonDepthLimit` and a number out of a double's range.
Json parse_stored_json(std::string_view text);

// Parses a JSON text from outside (a request line, say): the one bounded reader. Nesting
// deeper than `kJsonDepthLimit`, a number out of a double's range, trailing characters and
// anything that is not JSON are refused (`Refusal`, never another exception); a member given
// twice keeps its last value.
Json parse_json_text(std::string_view text);

// The same reader, refusing a member of the outermost object that is named in `once` and
// given twice ("duplicate field `name`"), where keeping the last of two would pick one of them
// silently; other members given twice keep their last value.
Json parse_json_text(std::string_view text, std::initializer_list<std::string_view> once);

// Whether `value` nests arrays and objects deeper than `limit` levels; walked without
// recursion, so that any value built elsewhere can be checked.
bool deeper_than(const Json& value, std::size_t limit);

// A copy of `value` made without recursion (nlohmann's own copy recurses once per level).
Json copy_json(const Json& value);

// A compact JSON array of JSON strings in list order ("[]" when empty): the stored form of a
// parameter's choices and of a visit's requested tests.
std::string texts_to_json(const std::vector<std::string>& texts);

// Reads a stored JSON array of texts (white space around it allowed, nothing else after it).
// A text that does not read is a failure (`Failure`) that ends the calling command's task;
// `what` names the stored text in it ("<what> do not read: <reason>").
std::vector<std::string> texts_from_json(std::string_view stored, std::string_view what);

// ---------------------------------------------------------------------------------------
// Writer

template <class T>
struct JsonWrite;  // customisation point for types with a form of their own

template <class T>
void write_json(std::string& out, const T& value);

// What precedes each member of a record in its JSON form (`"key":`, after a comma but for the
// first), made once per record type instead of escaping every key of every value written.
template <class T>
const std::array<std::string, field_count<T>>& record_key_heads() {
    static const auto heads = [] {
        std::array<std::string, field_count<T>> out;
        const auto& keys = record_keys<T>();
        for (std::size_t i = 0; i < out.size(); ++i) {
            if (i > 0) out[i] += ',';
            append_json_string(out[i], keys[i]);
            out[i] += ':';
        }
        return out;
    }();
    return heads;
}

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};

template <class T>
void write_json(std::string& out, const T& value) {
    if constexpr (requires { JsonWrite<T>::write(out, value); }) {
        JsonWrite<T>::write(out, value);
    } else if constexpr (std::is_same_v<T, bool>) {
        out += value ? "true" : "false";
    } else if constexpr (std::is_integral_v<T>) {
        out += std::to_string(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        if (std::isfinite(value)) {
            out += format_f64(static_cast<double>(value));
        } else {
            out += "null";
        }
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        append_json_string(out, std::string_view(value));
    } else if constexpr (is_optional<T>::value) {
        if (value) {
            write_json(out, *value);
        } else {
            out += "null";
        }
    } else if constexpr (is_vector<T>::value) {
        out += '[';
        bool first = true;
        for (const auto& item : value) {
            if (!first) out += ',';
            first = false;
            write_json(out, item);
        }
        out += ']';
    } else if constexpr (IsEnum<T>) {
        append_json_string(out, enum_name(value));
    } else if constexpr (IsRecord<T>) {
        const auto& heads = record_key_heads<T>();
        out += '{';
        std::size_t i = 0;
        std::apply(
            [&](auto... f) { ((out += heads[i], write_json(out, value.*(f.ptr)), ++i), ...); },
            Record<T>::fields());
        out += '}';
    } else {
        static_assert(sizeof(T) == 0, "no JSON form for this type");
    }
}

template <class T>
std::string to_json(const T& value) {
    std::string out;
    write_json(out, value);
    return out;
}

// ---------------------------------------------------------------------------------------
// Readers

template <class T>
struct JsonRead;  // customisation point: static T read(const Json&)

template <class T>
T read_json(const Json& value);

namespace detail {

std::string read_text(const Json& value);
std::int32_t read_i32(const Json& value);
std::int64_t read_i64(const Json& value);
double read_f64(const Json& value);
bool read_bool(const Json& value);
std::size_t read_enum_index(const Json& value, std::string_view type_name,
                            const std::string_view* names, std::size_t count);
// A text among fixed values: "unknown variant `x`, expected `a` or `b`" otherwise.
std::size_t read_one_of(const Json& value, const std::string_view* allowed, std::size_t count);
[[noreturn]] void refuse_missing(std::string_view key);
[[noreturn]] void refuse_short(std::size_t got, std::string_view record, std::size_t wanted);
[[noreturn]] void refuse_long(std::size_t got);

// Refusal reasons name a record without its namespace: "struct Range", not "struct oru::Range".
constexpr std::string_view unqualified(std::string_view name) {
    const auto colons = name.rfind("::");
    return colons == std::string_view::npos ? name : name.substr(colons + 2);
}

template <class T>
T read_record(const Json& value) {
    constexpr std::size_t n = field_count<T>;
    T out{};
    if (value.is_object()) {
        const auto& keys = record_keys<T>();
        std::array<bool, n> seen{};
        // Members are visited in the byte order of their names (the parsed object's order);
        // the first refused member wins over a later "missing field".
        for (const auto& [key, member] : value.items()) {
            std::size_t i = 0;
            std::apply(
                [&](auto... f) {
                    ((((keys[i] == key && !seen[i])
                           ? (out.*(f.ptr) = read_json<typename decltype(f)::member_type>(member),
                              seen[i] = true, void())
                           : void()),
                      ++i),
                     ...);
                },
                Record<T>::fields());
        }
        std::size_t i = 0;
        std::apply(
            [&](auto... f) {
                ((((!seen[i] && !is_optional<typename decltype(f)::member_type>::value)
                       ? refuse_missing(keys[i])
                       : void()),
                  ++i),
                 ...);
            },
            Record<T>::fields());
        return out;
    }
    if (value.is_array()) {
        std::size_t i = 0;
        std::apply(
            [&](auto... f) {
                (((i < value.size()
                       ? (out.*(f.ptr) = read_json<typename decltype(f)::member_type>(value[i]),
                          void())
                       : refuse_short(i, unqualified(Record<T>::name), n)),
                  ++i),
                 ...);
            },
            Record<T>::fields());
        if (value.size() > n) refuse_long(value.size());
        return out;
    }
    refuse_type(value, "struct " + std::string(unqualified(Record<T>::name)));
}

}  // namespace detail

template <class T>
T read_json(const Json& value) {
    if constexpr (requires { JsonRead<T>::read(value); }) {
        return JsonRead<T>::read(value);
    } else if constexpr (std::is_same_v<T, bool>) {
        return detail::read_bool(value);
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
        return detail::read_i32(value);
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return detail::read_i64(value);
    } else if constexpr (std::is_same_v<T, double>) {
        return detail::read_f64(value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return detail::read_text(value);
    } else if constexpr (is_optional<T>::value) {
        if (value.is_null()) return std::nullopt;
        return read_json<typename T::value_type>(value);
    } else if constexpr (is_vector<T>::value) {
        if (!value.is_array()) refuse_type(value, "a sequence");
        T out;
        out.reserve(value.size());
        for (const auto& item : value) out.push_back(read_json<typename T::value_type>(item));
        return out;
    } else if constexpr (IsEnum<T>) {
        return static_cast<T>(detail::read_enum_index(value, Enum<T>::name, Enum<T>::names.data(),
                                                      Enum<T>::names.size()));
    } else if constexpr (IsRecord<T>) {
        return detail::read_record<T>(value);
    } else {
        static_assert(sizeof(T) == 0, "no JSON reader for this type");
    }
}

}  // namespace oru
