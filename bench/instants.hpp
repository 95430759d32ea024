// Instants in the program's stored form, "YYYY-MM-DDTHH:MM:SS+00:00" (UTC, whole seconds),
// to and from seconds since 1970, for the generator and the benchmarks' periods.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace oru::bench {

inline constexpr std::int64_t kDay = 86'400;

struct Instant {
    char text[25];
    std::string_view view() const { return {text, sizeof text}; }
    std::string str() const { return std::string(view()); }
};

Instant stored(std::int64_t seconds);

// The seconds of a stored text (its first 19 characters are read; the offset is taken as UTC).
std::int64_t seconds_of(std::string_view stored_text);

}  // namespace oru::bench
