// The app scheme's asset lookup, on any bytes: the first byte picks what is read.
//
//   0: a request path, answered from a small table (with a damaged entry); the answer is
//      always one of the table's files, with its bytes and its own content type;
//   1: a Brotli stream of an entry (the next two bytes its size), decompressed as a lookup
//      does: nothing, or exactly that many bytes.
#include <brotli/encode.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/assets.hpp"

namespace {

struct Table {
    std::map<std::string, std::string, std::less<>> files;
    std::vector<std::vector<std::uint8_t>> streams;
    std::vector<desktop::Asset> entries;
    desktop::AssetTable table;
};

std::vector<std::uint8_t> compress(std::string_view bytes) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16);
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                               bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                               &size, out.data())) {
        std::abort();
    }
    out.resize(size);
    return out;
}

const Table& table() {
    static const Table* t = [] {
        auto* out = new Table;
        out->files = {
            {"/index.html", "<!doctype html><div id=root></div>"},
            {"/assets/app.js", "console.log('app')"},
            {"/assets/app.css", "body{margin:0}"},
            {"/help.html", "<p>help</p>"},
            {"/docs/index.html", "<p>docs</p>"},
            {"/empty.txt", ""},
        };
        for (const auto& [key, bytes] : out->files) out->streams.push_back(compress(bytes));
        out->streams.push_back(compress("longer than its entry says"));  // "/broken.svg"
        std::size_t i = 0;
        for (const auto& [key, bytes] : out->files) {
            out->entries.push_back({key, out->streams[i], bytes.size()});
            ++i;
        }
        out->entries.push_back({"/broken.svg", out->streams.back(), 4});
        out->table = desktop::AssetTable(out->entries);
        return out;
    }();
    return *t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const Table& t = table();
    if (data[0] % 2 == 0) {
        const std::string_view path(reinterpret_cast<const char*>(data) + 1, size - 1);
        const auto served = desktop::serve_asset(t.table, path);
        if (!served) std::abort();  // "/index.html" is always there
        const auto file = t.files.find(served->key);
        if (file == t.files.end()) std::abort();
        if (std::string_view(reinterpret_cast<const char*>(served->bytes.data()),
                             served->bytes.size()) != file->second) {
            std::abort();
        }
        if (served->content_type != desktop::content_type_for(served->key)) std::abort();
    } else {
        if (size < 3) return 0;
        const std::size_t expected = static_cast<std::size_t>(data[1]) << 8 | data[2];
        const auto out = desktop::decompress_brotli(std::span(data + 3, size - 3), expected);
        if (out && out->size() != expected) std::abort();
    }
    return 0;
}
