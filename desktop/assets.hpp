// The embedded asset table and the answers of the app scheme: every path of the app's origin is
// answered from the table, with the page shell as the fallback for the routes of a client-side
// router. Assets are stored as Brotli streams and decompressed anew for each request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace desktop {

// One embedded file. The table generator fills these from static arrays.
struct Asset {
    std::string_view key;                  // absolute path, e.g. "/index.html"
    std::span<const std::uint8_t> brotli;  // one complete Brotli stream (RFC 7932)
    std::size_t size = 0;                  // size of the decompressed bytes
};

// An exact, case-sensitive map of keys to assets over static storage (it does not own the bytes).
class AssetTable {
  public:
    AssetTable() = default;
    explicit AssetTable(std::span<const Asset> entries);

    const Asset* find(std::string_view key) const;
    // The decompressed bytes of `key`; nothing when the key is unknown or its stream is damaged.
    std::optional<std::vector<std::uint8_t>> lookup(std::string_view key) const;
    std::size_t size() const { return by_key_.size(); }

  private:
    std::unordered_map<std::string_view, const Asset*> by_key_;
};

// Decompresses one whole Brotli stream that must come out at exactly `expected_size` bytes;
// nothing on any decoder error, trailing input, or a different size.
std::optional<std::vector<std::uint8_t>> decompress_brotli(std::span<const std::uint8_t> stream,
                                                           std::size_t expected_size);

// Content type by the extension of a key ("/assets/x.js" -> "text/javascript"); a key with an
// extension this table does not know is "application/octet-stream".
std::string content_type_for(std::string_view key);

struct ServedAsset {
    std::string key;  // the key actually served (a fallback's key when one was taken)
    std::vector<std::uint8_t> bytes;
    std::string content_type;  // of `key`, not of the path asked for
};

// Answers a request path of the app's origin: tries "/name", "/name.html", "/name/index.html"
// and "/index.html", in that order (name = the path without its leading "/"), with one debug
// record for each step that fails. Nothing only when even "/index.html" cannot be served.
std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path);

}  // namespace desktop
