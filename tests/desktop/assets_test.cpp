/*
 * Checks that serve_asset answers a request path from an asset table by trying the path itself,
 * then path.html, then path/index.html, then /index.html. The content type comes from the key it
 * answers with, and each miss leaves one debug record. Tests on the build's table compare bytes
 * with the source files, while the OwnTable fixture compresses its own Brotli streams, damaged
 * ones included, which count as missing.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <brotli/encode.h>

#include "desktop/assets.hpp"
#include "log_capture.hpp"

// The build's asset table; its entries are compared with the files under DESKTOP_TEST_ASSETS_DIR.
desktop::AssetTable test_assets();

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads a whole source file as bytes; a file that fails to open gives empty bytes, so a mismatch
// shows as an unequal comparison, not a throw.
Bytes read_source(const std::string& rel) {
    std::ifstream in(std::string(DESKTOP_TEST_ASSETS_DIR) + "/" + rel, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes compress(const std::string& text) {
    // The buffer holds the encoder's worst-case output plus slack; size goes in as the capacity
    // and comes back as the bytes written, which the resize keeps.
    Bytes out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
    size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, 22, BROTLI_MODE_GENERIC, text.size(),
                                      reinterpret_cast<const uint8_t*>(text.data()), &size,
                                      out.data()));
    out.resize(size);
    return out;
}

std::string text_of(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

// One request path, the key expected to answer it and the content type expected with it.
struct ServeCase {
    const char* path;
    const char* key;
    const char* content_type;
};

class ServeAsset : public testing::TestWithParam<ServeCase> {};

TEST_P(ServeAsset, AnswersTheFirstCandidateTheTableHoldsWithItsOwnType) {
    const auto& c = GetParam();
    auto table = test_assets();
    auto served = desktop::serve_asset(table, c.path);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->key, c.key);
    EXPECT_EQ(served->content_type, c.content_type);
    // The key without its leading slash names the source file, e.g. /assets/app.js reads
    // assets/app.js.
    EXPECT_EQ(served->bytes, read_source(std::string(c.key).substr(1)));
}

// The type follows the key answered, not the path asked: /assets/missing.js gets text/html, and a
// trailing slash or other letter case misses every key and falls back to the page.
INSTANTIATE_TEST_SUITE_P(
    Paths, ServeAsset,
    testing::Values(ServeCase{"/index.html", "/index.html", "text/html"},
                    ServeCase{"/assets/app.js", "/assets/app.js", "text/javascript"},
                    ServeCase{"/assets/app.css", "/assets/app.css", "text/css"},
                    ServeCase{"/logo.svg", "/logo.svg", "image/svg+xml"},
                    // routes of a client-side router get the page
                    ServeCase{"/print/sheet", "/index.html", "text/html"},
                    ServeCase{"/items/add", "/index.html", "text/html"},
                    ServeCase{"/", "/index.html", "text/html"},
                    ServeCase{"/index", "/index.html", "text/html"},
                    // exact, case-sensitive keys
                    ServeCase{"/LOGO.svg", "/index.html", "text/html"},
                    ServeCase{"/Index.html", "/index.html", "text/html"},
                    // a missing script falls back to the page, served as the page it is
                    ServeCase{"/assets/missing.js", "/index.html", "text/html"},
                    ServeCase{"/logo.svg/", "/index.html", "text/html"}));

TEST(ServeAssetLog, EachFailedStepLeavesOneDebugRecordNamingPathAndNextName) {
    auto table = test_assets();
    desktop_test::LogCapture capture;
    desktop::serve_asset(table, "/items/add");
    auto debug = capture.at(spdlog::level::debug);
    // For /items/add three candidates miss, each record naming the next one tried:
    // /items/add.html, /items/add/index.html, then /index.html.
    ASSERT_EQ(debug.size(), 3u);
    EXPECT_NE(debug[0].text.find("/items/add.html"), std::string::npos);
    EXPECT_NE(debug[1].text.find("/items/add/index.html"), std::string::npos);
    EXPECT_NE(debug[2].text.find("/index.html"), std::string::npos);
    for (const auto& r : debug) EXPECT_NE(r.text.find("/items/add"), std::string::npos);

    desktop_test::LogCapture direct;
    desktop::serve_asset(table, "/index.html");
    EXPECT_TRUE(direct.records().empty());
}

// A table made in the test, for the steps and the damaged streams the build's table lacks.
class OwnTable : public testing::Test {
  protected:
    void add(std::string key, const std::string& text) {
        // The declared size is the text's uncompressed length, so the stream decompresses to
        // exactly that many bytes.
        add_raw(std::move(key), compress(text), text.size());
    }
    void add_raw(std::string key, Bytes stream, size_t size) {
        // Keys and streams live in heap boxes whose addresses survive the vectors growing; entries
        // are built from those boxes, which the fixture holds for the whole test.
        keys_.push_back(std::make_unique<std::string>(std::move(key)));
        streams_.push_back(std::make_unique<Bytes>(std::move(stream)));
        entries_.push_back(desktop::Asset{*keys_.back(), *streams_.back(), size});
    }
    // A new table over entries_ as they stand, so it is taken after every add.
    desktop::AssetTable table() { return desktop::AssetTable(entries_); }

    std::vector<std::unique_ptr<std::string>> keys_;
    std::vector<std::unique_ptr<Bytes>> streams_;
    std::vector<desktop::Asset> entries_;
};

TEST_F(OwnTable, TriesHtmlThenFolderIndexBeforeThePage) {
    add("/index.html", "page");
    add("/about.html", "about");
    add("/docs/index.html", "docs");
    add("/guide.html", "guide page");
    add("/guide/index.html", "guide folder");
    auto t = table();
    EXPECT_EQ(text_of(desktop::serve_asset(t, "/about")->bytes), "about");
    EXPECT_EQ(text_of(desktop::serve_asset(t, "/docs")->bytes), "docs");
    EXPECT_EQ(text_of(desktop::serve_asset(t, "/guide")->bytes), "guide page");  // .html first
    EXPECT_EQ(text_of(desktop::serve_asset(t, "/other")->bytes), "page");
}

TEST_F(OwnTable, DamagedStreamCountsAsMissingAndFallsBack) {
    add("/index.html", "page");
    Bytes good = compress(std::string(5000, 'x') + "tail");
    // The first half of a valid stream for 5004 bytes (5000 x plus tail).
    Bytes truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    add_raw("/truncated.js", truncated, 5004);
    Bytes garbage{0xde, 0xad, 0xbe, 0xef, 0x00, 0x11};
    add_raw("/garbage.js", garbage, 10);
    // A whole valid stream declared one byte short of its 5004.
    add_raw("/wrong-size.js", good, 5003);
    auto t = table();
    for (const char* path : {"/truncated.js", "/garbage.js", "/wrong-size.js"}) {
        SCOPED_TRACE(path);
        // lookup refuses each damaged entry, and serve_asset goes on as if the key were missing.
        EXPECT_FALSE(t.lookup(path));
        auto served = desktop::serve_asset(t, path);
        ASSERT_TRUE(served);
        EXPECT_EQ(served->key, "/index.html");
        EXPECT_EQ(served->content_type, "text/html");
    }
}

TEST_F(OwnTable, NoPageMeansNoAnswer) {
    add("/app.js", "x");
    auto t = table();
    desktop_test::LogCapture capture;
    EXPECT_FALSE(desktop::serve_asset(t, "/route"));
    // Without /index.html the last step fails too: no answer and one error record, beside the
    // debug records of the earlier misses.
    EXPECT_EQ(capture.at(spdlog::level::err).size(), 1u);
}

// The path asked for is the page's text: each record of the steps, the last one included, holds
// it escaped and stays one line.
TEST_F(OwnTable, ARequestPathStaysInsideItsRecords) {
    add("/app.js", "x");
    auto t = table();
    desktop_test::LogCapture capture;
    EXPECT_FALSE(desktop::serve_asset(t, "/a\n[error] forged\x1b"));
    const std::string path = "/a\\n[error] forged\\u001b";
    auto debug = capture.at(spdlog::level::debug);
    ASSERT_EQ(debug.size(), 3u);
    EXPECT_EQ(debug[0].text,
              "asset " + path + " not found for path " + path + ", trying " + path + ".html");
    EXPECT_EQ(debug[2].text,
              "asset " + path + "/index.html not found for path " + path + ", trying /index.html");
    auto errors = capture.at(spdlog::level::err);
    ASSERT_EQ(errors.size(), 1u);
    // The page's own miss is the one error, and it names no next candidate.
    EXPECT_EQ(errors[0].text, "asset /index.html not found for path " + path);
    for (const auto& r : capture.records()) EXPECT_EQ(r.text.find('\n'), std::string::npos);
}

TEST(DecompressBrotli, AnswersExactlyTheDeclaredSize) {
    std::string text(100000, 'a');
    for (size_t i = 0; i < text.size(); i += 7) text[i] = static_cast<char>('a' + i % 26);
    Bytes stream = compress(text);
    auto out = desktop::decompress_brotli(stream, text.size());
    ASSERT_TRUE(out);
    EXPECT_EQ(text_of(*out), text);
    EXPECT_FALSE(desktop::decompress_brotli(stream, text.size() - 1));  // stream longer than said
    EXPECT_FALSE(desktop::decompress_brotli(stream, text.size() + 1));  // stream shorter than said
    // The exact stream with one byte appended still fails: nothing may follow its end.
    Bytes trailing = stream;
    trailing.push_back(0);
    EXPECT_FALSE(desktop::decompress_brotli(trailing, text.size()));
    EXPECT_FALSE(desktop::decompress_brotli({}, 0));  // no stream at all is not an empty file
    auto empty = desktop::decompress_brotli(compress(""), 0);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(ContentType, FollowsTheExtensionOfTheLastSegment) {
    EXPECT_EQ(desktop::content_type_for("/a/b.html"), "text/html");
    EXPECT_EQ(desktop::content_type_for("/a/b.js"), "text/javascript");
    EXPECT_EQ(desktop::content_type_for("/a/b.css"), "text/css");
    EXPECT_EQ(desktop::content_type_for("/a/b.svg"), "image/svg+xml");
    // Only the last segment counts: the dot of /a.b lies in a folder, so c has no extension and
    // gets the generic type; extensions are matched case-sensitively.
    EXPECT_EQ(desktop::content_type_for("/a.b/c"), "application/octet-stream");
    EXPECT_EQ(desktop::content_type_for("/x.JS"), "application/octet-stream");
}

}  // namespace
