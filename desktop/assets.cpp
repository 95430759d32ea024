/*
 * Embedded assets are indexed by key, decompressed from Brotli on each lookup, and served to
 * app-origin requests through a fixed list of fallback keys. serve_asset calls AssetTable::lookup
 * for each candidate key; lookup calls find and then decompress_brotli, and content_type_for
 * labels the key that was actually served. Decompressed bytes are never cached, so every request
 * pays the decode again.
 */
#include "desktop/assets.hpp"

#include <array>
#include <memory>
#include <utility>

#include <brotli/decode.h>

#include "desktop/log.hpp"

namespace desktop {

AssetTable::AssetTable(std::span<const Asset> entries) {
    // Only pointers into `entries` are stored, so that storage must outlive the table; for a
    // duplicate key emplace keeps the first entry and ignores later ones.
    for (const auto& e : entries) by_key_.emplace(e.key, &e);
}

const Asset* AssetTable::find(std::string_view key) const {
    auto it = by_key_.find(key);
    return it == by_key_.end() ? nullptr : it->second;
}

std::optional<std::vector<std::uint8_t>> AssetTable::lookup(std::string_view key) const {
    const Asset* asset = find(key);
    if (!asset) return std::nullopt;
    // The entry's recorded size is passed on, so a stream that decodes to any other length is
    // treated like a missing key.
    return decompress_brotli(asset->brotli, asset->size);
}

std::optional<std::vector<std::uint8_t>> decompress_brotli(std::span<const std::uint8_t> stream,
                                                           std::size_t expected_size) {
    // The unique_ptr frees the decoder on every return path, including the early refusals below.
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!state) return std::nullopt;

    // The size is known, so the output gets exactly that room: a stream that wants more is
    // longer than its entry says and is refused like a broken one.
    std::vector<std::uint8_t> out(expected_size);
    std::size_t available_in = stream.size();
    const std::uint8_t* next_in = stream.data();
    std::size_t available_out = out.size();
    std::uint8_t* next_out = out.data();
    // An empty output still needs a valid pointer for the decoder.
    std::uint8_t spare = 0;
    if (expected_size == 0) next_out = &spare;

    // One call is enough here: all input is supplied and the output room is exactly expected_size,
    // so any result other than SUCCESS is refused. That covers NEEDS_MORE_OUTPUT for a longer
    // stream, NEEDS_MORE_INPUT for a truncated one, and ERROR.
    BrotliDecoderResult result = BrotliDecoderDecompressStream(state.get(), &available_in, &next_in,
                                                               &available_out, &next_out, nullptr);
    if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
    // Leftover input means bytes after the stream's end. Leftover output room means the stream
    // ended short: with expected 10 and 7 bytes decoded, available_out is 3 and the result is
    // refused.
    if (available_in != 0 || available_out != 0) return std::nullopt;
    return out;
}

std::string content_type_for(std::string_view key) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes{{
        {".html", "text/html"},
        {".htm", "text/html"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".svg", "image/svg+xml"},
        {".json", "application/json"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".ico", "image/x-icon"},
        {".woff2", "font/woff2"},
        {".wasm", "application/wasm"},
        {".txt", "text/plain"},
    }};
    // Only the last path component is examined, so a dot in a folder name ("/v1.2/app") is not an
    // extension. The last dot wins, so "/a.min.js" gives ".js". Matching is case-sensitive, so
    // ".PNG" falls through to octet-stream.
    auto slash = key.rfind('/');
    auto name = slash == std::string_view::npos ? key : key.substr(slash + 1);
    auto dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        auto ext = name.substr(dot);
        for (const auto& [e, type] : kTypes)
            if (e == ext) return std::string(type);
    }
    return "application/octet-stream";
}

std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path) {
    std::string_view name = request_path;
    // Only one leading slash is removed.
    if (!name.empty() && name.front() == '/') name.remove_prefix(1);
    // For "/about" the keys are "/about", "/about.html", "/about/index.html" and "/index.html".
    // For "/" or an empty path they are "/", "/.html", "//index.html" and "/index.html".
    const std::array<std::string, 4> candidates{
        "/" + std::string(name),
        "/" + std::string(name) + ".html",
        "/" + std::string(name) + "/index.html",
        "/index.html",
    };
    auto log = log::logger("desktop::assets");
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const auto& key = candidates[i];
        if (auto bytes = table.lookup(key)) {
            return ServedAsset{key, std::move(*bytes), content_type_for(key)};
        }
        // Every miss except the last logs at debug level and names the next key to try; only a
        // miss on the final "/index.html" is logged as an error.
        if (i + 1 < candidates.size()) {
            log->debug("asset {} not found for path {}, trying {}", log::escaped(key),
                       log::escaped(request_path), log::escaped(candidates[i + 1]));
        } else {
            log->error("asset {} not found for path {}", log::escaped(key),
                       log::escaped(request_path));
        }
    }
    return std::nullopt;
}

}  // namespace desktop
