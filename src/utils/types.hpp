// The records shared by the command families and the core, with their exchange forms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/json.hpp"
#include "utils/reflect.hpp"

namespace oru {

enum class AuthState { Unauthenticated, Authenticated, InvalidToken, ExpiredToken };

enum class Locale { en, ar };

// The start data of the interface: built anew by every `app_data` call.
struct AppData {
    std::string token;
    AuthState auth;
    Locale locale;
};

// A period sent by the interface (RFC 3339 UTC bounds; not checked here).
struct Duration {
    std::optional<std::string> from;
    std::optional<std::string> to;
};

// A parameter's normal range; also stored as JSON text in the `normal` columns.
struct Range {
    double min;
    double max;
};

// One page of a list. Pages hold `kPageRows` rows and are numbered from 1.
template <class T>
struct PaginatedResponse {
    std::vector<T> data;
    std::int32_t page;
    std::int32_t page_size;
    std::int32_t total_pages;
    std::int32_t total_items;
};

inline constexpr std::int32_t kPageRows = 20;

// `page` echoes the request; the counts follow the total, whatever `data` holds.
template <class T>
PaginatedResponse<T> make_page(std::vector<T> data, std::int32_t page, std::int32_t total_items) {
    return {std::move(data), page, total_items < kPageRows ? total_items : kPageRows,
            total_items / kPageRows + (total_items % kPageRows != 0 ? 1 : 0), total_items};
}

// The offset of a page's first row, in 64 bits; SQLite reads a negative offset as 0.
inline std::int64_t page_offset(std::int32_t page) {
    return (static_cast<std::int64_t>(page) - 1) * kPageRows;
}

// The error of the two lookups behind `tests_retrieve` and `visits_retrieve`.
struct AppError {
    std::string message;  // the one member, `Generic`
};

// `Generic("message")`, the message quoted with escapes.
std::string debug_form(const AppError& error);

// A text argument accepted only among fixed values (a sort order, say): its value selects one
// of the program's own texts and is never pasted into SQL. It travels as a plain text.
// `Allowed` is a `std::array<std::string_view, N>`.
template <const auto& Allowed>
struct OneOf {
    std::size_t index = 0;
    std::string_view text() const { return Allowed[index]; }
};

// --- exchange forms ---------------------------------------------------------------------

// `{"min":<n>,"max":<n>}` exactly; this text is stored data.
std::string range_to_json(const Range& range);
Range range_from_value(const Json& value);
// Strict: a duplicate member, trailing characters or a third array element fail.
Range range_from_json(std::string_view stored);
Duration duration_from_value(const Json& value);
Locale locale_from_name(const Json& value);

}  // namespace oru

ORU_ENUM(oru::AuthState, Unauthenticated, Authenticated, InvalidToken, ExpiredToken)
ORU_ENUM(oru::Locale, en, ar)
ORU_RECORD(oru::AppData, token, auth, locale)
ORU_RECORD(oru::Duration, from, to)
ORU_RECORD(oru::Range, min, max)

template <class T>
struct oru::Record<oru::PaginatedResponse<T>> {
    using Type = oru::PaginatedResponse<T>;
    static constexpr std::string_view name = "PaginatedResponse";
    static constexpr std::array<std::string_view, 1> generics = {"T"};
    static constexpr std::string_view location = __FILE__;
    static constexpr int line = __LINE__;
    static constexpr auto fields() {
        return std::make_tuple(param_list_field<0>("data", &Type::data), field("page", &Type::page),
                               field("page_size", &Type::page_size),
                               field("total_pages", &Type::total_pages),
                               field("total_items", &Type::total_items));
    }
    static void every_member_listed(const Type& value) {
        [[maybe_unused]] const auto& [data, page, page_size, total_pages, total_items] = value;
    }
};

template <const auto& Allowed>
struct oru::JsonRead<oru::OneOf<Allowed>> {
    static oru::OneOf<Allowed> read(const Json& value) {
        return {oru::detail::read_one_of(value, Allowed.data(), Allowed.size())};
    }
};

template <>
struct oru::JsonWrite<oru::Range> {
    static void write(std::string& out, const Range& r) { out += range_to_json(r); }
};
