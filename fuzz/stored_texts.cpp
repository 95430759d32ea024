// The readers of JSON texts the program stores, on any bytes: the first byte picks the reader,
// the rest is the stored text.
//
//   0: a parameter's normal range (`range_from_json`)
//   1: a stored list of texts (choices, requested tests, test names: `texts_from_json`)
//   2: any stored JSON text (`parse_stored_json`)
//
// A text that does not read is a `Refusal` (range, JSON) or a `Failure` (list of texts) and
// nothing else; a range or list that reads is written back to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "utils/json.hpp"
#include "utils/panic.hpp"
#include "utils/types.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
        case 0:
            try {
                const oru::Range range = oru::range_from_json(text);
                const oru::Range back = oru::range_from_json(oru::range_to_json(range));
                if (back.min != range.min || back.max != range.max) std::abort();
            } catch (const oru::Refusal&) {
            }
            break;
        case 1:
            try {
                const auto texts = oru::texts_from_json(text, "a stored list");
                if (oru::texts_from_json(oru::texts_to_json(texts), "a written list") != texts) {
                    std::abort();
                }
            } catch (const oru::Failure&) {
            }
            break;
        default:
            try {
                (void)oru::parse_stored_json(text);
            } catch (const oru::Refusal&) {
            }
            break;
    }
    return 0;
}
