/*
 * Gives the bodies of the exchange forms declared in the header: the error's debug text, Range
 * written as fixed JSON text, and readers that pass a JSON value, or stored text once parsed, to
 * read_json.
 */
#include "utils/types.hpp"

namespace oru {

std::string debug_form(const AppError& error) {
    return "Generic(" + quote_debug(error.message) + ")";
}

std::string range_to_json(const Range& range) {
    std::string out = "{\"min\":";
    write_json(out, range.min);
    out += ",\"max\":";
    write_json(out, range.max);
    out += '}';
    return out;
}

Range range_from_value(const Json& value) {
    return read_json<Range>(value);
}

Range range_from_json(std::string_view stored) {
    return read_json<Range>(parse_stored_json(stored));
}

Duration duration_from_value(const Json& value) {
    return read_json<Duration>(value);
}

Locale locale_from_name(const Json& value) {
    return read_json<Locale>(value);
}

}  // namespace oru
