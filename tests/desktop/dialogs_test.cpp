/*
 * Tests the filter helpers used by file dialogs. parse_filters turns the page's JSON list of
 * {name, extensions} into filters and throws std::invalid_argument on shapes it will not accept.
 * filters_match decides whether a chosen path passes those filters. extension_glob builds the glob
 * given to the chooser, with every letter matched in both cases.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "desktop/dialogs.hpp"

namespace {

using nlohmann::json;

struct FilterCase {
    const char* file;
    bool offered;
};

class TemplateFilter : public testing::TestWithParam<FilterCase> {};

// The print template's filter, as the interface asks for it.
TEST_P(TemplateFilter, MatchesExtensionsWhateverTheirCase) {
    // ".pdf" is written with a leading dot, and "tar.gz" is an extension made of two parts; both
    // must match like the others.
    auto filters = desktop::parse_filters(
        json::parse(R"([{"name": "Image", "extensions": ["png", "jpeg", ".pdf"]},
                        {"name": "Archive", "extensions": ["tar.gz"]}])"));
    EXPECT_EQ(desktop::filters_match(filters, GetParam().file), GetParam().offered)
        << GetParam().file;
}

// Only the file name's ending counts, compared without regard to case. "old.tar.GZ" matches
// "tar.gz" but "archive.gz" does not, "logo.png.exe" and a file named just "png" do not match, and
// ".png" in a folder name is ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, TemplateFilter,
    testing::Values(FilterCase{"/home/u/logo.png", true}, FilterCase{"/home/u/LOGO.PNG", true},
                    FilterCase{"/home/u/scan.JpEg", true}, FilterCase{"/home/u/paper.pdf", true},
                    FilterCase{"/home/u/old.tar.GZ", true}, FilterCase{"/home/u/logo.jpg", false},
                    FilterCase{"/home/u/logo.png.exe", false}, FilterCase{"/home/u/png", false},
                    FilterCase{"/home/u/archive.gz", false},
                    FilterCase{"/home/u.png/notes.txt", false}));

// An empty filter list, a JSON null, and the "*" extension all let any file through.
TEST(FileFilters, NoFilterOrAWildcardOffersEveryFile) {
    EXPECT_TRUE(desktop::filters_match({}, "/any/file.bin"));
    EXPECT_TRUE(desktop::filters_match(desktop::parse_filters(nullptr), "/any/file"));
    auto all = desktop::parse_filters(json::parse(R"([{"name":"All","extensions":["*"]}])"));
    EXPECT_TRUE(desktop::filters_match(all, "/any/file"));
}

// Refused shapes: not an array, missing or non-array extensions, an empty or "." extension, glob
// characters, a slash, a non-string extension, and a non-string name.
TEST(FileFilters, RefusesFiltersTheChooserCouldNotHonour) {
    for (const char* bad :
         {R"({"name":"x"})", R"([{"name":"x"}])", R"([{"name":"x","extensions":"png"}])",
          R"([{"name":"x","extensions":[""]}])", R"([{"name":"x","extensions":["."]}])",
          R"([{"name":"x","extensions":["p*g"]}])", R"([{"name":"x","extensions":["[pP]ng"]}])",
          R"([{"name":"x","extensions":["a/b"]}])", R"([{"name":"x","extensions":[1]}])",
          R"([{"name":1,"extensions":["png"]}])"}) {
        EXPECT_THROW(desktop::parse_filters(json::parse(bad)), std::invalid_argument) << bad;
    }
}

// Each letter becomes a bracket of its lower and upper case, while digits and dots stay as
// written. For "Mp3" that gives "*.[mM][pP]3", and "*" alone stays "*".
TEST(FileFilters, ChooserGlobIgnoresCase) {
    EXPECT_EQ(desktop::extension_glob("png"), "*.[pP][nN][gG]");
    EXPECT_EQ(desktop::extension_glob("tar.gz"), "*.[tT][aA][rR].[gG][zZ]");
    EXPECT_EQ(desktop::extension_glob("Mp3"), "*.[mM][pP]3");
    EXPECT_EQ(desktop::extension_glob("*"), "*");
}

}  // namespace
