// The bounded reader of outside JSON texts and the strict reader of stored ones, on any bytes.
//
// Either reader answers a value or a `Refusal`, never another exception. The stored reader is
// the stricter one (and has a quick path of its own), so a text it takes reads the same through
// the bounded reader. Whatever is taken nests no deeper than the limit and is copied and walked
// without recursion.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "utils/json.hpp"

namespace {

std::optional<oru::Json> read(oru::Json (*reader)(std::string_view), std::string_view text) {
    try {
        return reader(text);
    } catch (const oru::Refusal&) {
        return std::nullopt;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto outside = read(oru::parse_json_text, text);
    const auto stored = read(oru::parse_stored_json, text);
    if (stored && (!outside || *stored != *outside)) std::abort();
    if (outside) {
        if (oru::deeper_than(*outside, oru::kJsonDepthLimit)) std::abort();
        if (oru::copy_json(*outside) != *outside) std::abort();
    }
    return 0;
}
