// The interface language, the print paper settings and the print template upload, through the
// dispatcher on a migrated database in a temporary data folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <regex>

#include "app_fixture.hpp"
#include "log_capture.hpp"
#include "utils/helpers/store.hpp"
#include "utils/panic.hpp"

namespace oru {
namespace {

// Fixture for the settings tests. Its helpers read the locale straight from the config table and
// the print settings through the dispatcher, so each test can compare what a command answers with
// what the database holds.
class SettingsTest : public test_support::AppFixture {
  protected:
    // Empty when no "locale" row exists. The tests compare the result with plain strings, so a
    // missing row fails those comparisons.
    std::optional<std::string> stored_locale() { return get_config(pool(), "locale"); }
    // The read command's parsed answer, compared as a whole JSON object against the expected
    // settings.
    Json settings() { return ok("get_print_paper_settings"); }
};

// --- locale -------------------------------------------------------------------------------

TEST_F(SettingsTest, SetLocaleIsWhatAppDataAnswers) {
    // "ar" comes twice, so switching back to a value that was already stored once is covered, not
    // only a first write.
    for (const char* locale : {"ar", "en", "ar"}) {
        const auto out = call("set_locale", Json{{"locale", locale}});
        ASSERT_TRUE(out.ok) << out.payload;
        // A successful set answers the JSON text null, checked as the raw payload.
        EXPECT_EQ(out.payload, "null");
        EXPECT_EQ(ok("app_data").value("locale", ""), locale);
        EXPECT_EQ(stored_locale(), locale);
    }
}

// Stores "ar" first. English is what a missing row reads as, so only a non-English value shows
// that no refused call below wrote anything.
TEST_F(SettingsTest, RefusedLocaleStoresNothing) {
    ASSERT_TRUE(call("set_locale", R"({"locale":"ar"})").ok);
    struct Case {
        const char* args;
        const char* reason;
    };
    // Each reason is the exact text after the fixed prefix. Case matters ("AR" is refused), an
    // empty string is refused, a number fails on its type, and an absent key has its own message.
    const Case cases[] = {
        {R"({"locale":"kr"})", "unknown variant `kr`, expected `en` or `ar`"},
        {R"({"locale":"AR"})", "unknown variant `AR`, expected `en` or `ar`"},
        {R"({"locale":""})", "unknown variant ``, expected `en` or `ar`"},
        {R"({"locale":5})", "invalid type: integer `5`, expected string or map"},
        {R"({})", "command set_locale missing required key locale"},
    };
    for (const auto& c : cases) {
        const auto out = call("set_locale", c.args);
        EXPECT_FALSE(out.ok) << c.args;
        EXPECT_EQ(out.payload,
                  std::string("invalid args `locale` for command `set_locale`: ") + c.reason);
    }
    EXPECT_EQ(stored_locale(), "ar");
}

TEST_F(SettingsTest, MissingLocaleRowIsStoredAsEnglish) {
    // Removes the row directly. The read then answers "en" and also writes "en" back, which the
    // next check on the config table shows.
    pool().execute(R"(DELETE FROM "config" WHERE "key" = 'locale')");
    EXPECT_EQ(ok("app_data").value("locale", ""), "en");
    EXPECT_EQ(stored_locale(), "en");
}

// Stored text that differs from "ar" only by case or a trailing space, unknown text and empty text
// all read as "en". Unlike the missing-row case, the stored text is left as it was.
TEST_F(SettingsTest, AnyStoredTextButArIsEnglishAndKept) {
    for (const char* stored : {"AR", "ar ", "fr", ""}) {
        set_config(pool(), "locale", stored);
        EXPECT_EQ(ok("app_data").value("locale", ""), "en") << stored;
        EXPECT_EQ(stored_locale(), stored);
    }
}

// --- print paper settings -----------------------------------------------------------------

constexpr const char* kDefaults =
    R"({"name":"","nameFontFamily":"DEFAULT","nameFontSize":46,"description":"",)"
    R"("descriptionFontFamily":"DEFAULT","descriptionFontSize":20,"address":"","phoneNumber":"",)"
    R"("note":"","showAddress":true,"showPhoneNumber":true,"showNote":false,"mode":"Base",)"
    R"("templatePath":"","margin":0,"brandColor":"#228be6"})";

// Positions of the members in the array form of the settings. This is the same order as the
// members of kDefaults, and it is used to build 16- and 15-element arrays.
constexpr const char* kMemberOrder[] = {
    "name",        "nameFontFamily",        "nameFontSize",
    "description", "descriptionFontFamily", "descriptionFontSize",
    "address",     "phoneNumber",           "note",
    "showAddress", "showPhoneNumber",       "showNote",
    "mode",        "templatePath",          "margin",
    "brandColor"};

// Every member differs from the defaults. It includes the i32 minimum and maximum, a negative font
// size, a non-ASCII name and a colour that is not hex, and templatePath is non-empty so that
// ignoring it is visible.
Json changed_settings() {
    return Json::parse(
        R"({"name":"Lab \u0645","nameFontFamily":"Serif","nameFontSize":-5,"description":"d",)"
        R"("descriptionFontFamily":"Sans","descriptionFontSize":2147483647,"address":"a",)"
        R"("phoneNumber":"07","note":"n","showAddress":false,"showPhoneNumber":false,)"
        R"("showNote":true,"mode":"Predesigned","templatePath":"/ignored.png","margin":-2147483648,)"
        R"("brandColor":"red"})");
}

TEST_F(SettingsTest, FreshDatabaseAnswersTheDefaults) {
    // Compared as raw text, so the member order and number formatting of the defaults matter, not
    // only the values.
    EXPECT_EQ(call("get_print_paper_settings").payload, kDefaults);
}

TEST_F(SettingsTest, SetStoresEveryMemberButTemplatePath) {
    const auto out = call("set_print_paper_settings", Json{{"data", changed_settings()}});
    ASSERT_TRUE(out.ok) << out.payload;
    EXPECT_EQ(out.payload, "null");
    auto expected = changed_settings();
    // The set command does not store templatePath, so the stored path stays empty while every
    // other member changes.
    expected["templatePath"] = "";
    EXPECT_EQ(settings(), expected);
}

TEST_F(SettingsTest, ArrayOfTheSixteenValuesIsAccepted) {
    Json values = Json::array();
    // The same values as a positional array, in kMemberOrder, are accepted as the settings struct.
    // Only mode is sampled afterwards.
    for (const char* key : kMemberOrder) values.push_back(changed_settings()[key]);
    ASSERT_TRUE(call("set_print_paper_settings", Json{{"data", values}}).ok);
    EXPECT_EQ(settings()["mode"], "Predesigned");
}

TEST_F(SettingsTest, ExtraMemberIsIgnored) {
    auto data = changed_settings();
    // An unknown member does not refuse the call.
    data["id"] = 7;
    ASSERT_TRUE(call("set_print_paper_settings", Json{{"data", data}}).ok);
    EXPECT_EQ(settings()["name"], data["name"]);
}

TEST_F(SettingsTest, RefusedDataChangesNothing) {
    const auto without = [](const char* key) {
        auto d = changed_settings();
        d.erase(key);
        return d;
    };
    const auto with = [](const char* key, Json value) {
        auto d = changed_settings();
        d[key] = std::move(value);
        return d;
    };
    Json fifteen = Json::array();
    for (const char* key : kMemberOrder) fifteen.push_back(changed_settings()[key]);
    // Drops the last element (brandColor), which leaves 15 values and triggers the length error.
    fifteen.erase(fifteen.size() - 1);
    struct Case {
        Json data;
        const char* reason;
    };
    // The cases are: a missing member, an integer one past the i32 maximum, a float, wrong types,
    // null, a short array, and a bare string in place of the object.
    const Case cases[] = {
        {without("templatePath"), "missing field `templatePath`"},
        {with("nameFontSize", 2147483648LL), "invalid value: integer `2147483648`, expected i32"},
        {with("margin", 1.5), "invalid type: floating point `1.5`, expected i32"},
        {with("descriptionFontSize", ""), "invalid type: string \"\", expected i32"},
        {with("showNote", 1), "invalid type: integer `1`, expected a boolean"},
        {with("mode", nullptr), "invalid type: null, expected a string"},
        {fifteen, "invalid length 15, expected struct PrintPaperSettings with 16 elements"},
        {"Base", "invalid type: string \"Base\", expected struct PrintPaperSettings"},
    };
    for (const auto& c : cases) {
        const auto out = call("set_print_paper_settings", Json{{"data", c.data}});
        EXPECT_FALSE(out.ok) << c.reason;
        EXPECT_EQ(
            out.payload,
            std::string("invalid args `data` for command `set_print_paper_settings`: ") + c.reason);
    }
    // After every refusal, the raw answer still equals the defaults.
    EXPECT_EQ(call("get_print_paper_settings").payload, kDefaults);
}

TEST_F(SettingsTest, ModeOutsideTheThreeFailsTheCallAndKeepsTheRow) {
    ASSERT_TRUE(call("set_print_paper_settings", Json{{"data", changed_settings()}}).ok);
    const auto before = settings();
    // These values are strings, so they pass argument parsing and fail later with the generic
    // failure text rather than the invalid-args text. "base" shows that the match is
    // case-sensitive.
    for (const char* mode : {"Fancy", "base", ""}) {
        auto data = changed_settings();
        data["mode"] = mode;
        // Changing name too means that a partial write before the mode failure would show in the
        // final comparison.
        data["name"] = "changed";
        const auto out = call("set_print_paper_settings", Json{{"data", data}});
        EXPECT_FALSE(out.ok) << mode;
        EXPECT_EQ(out.payload, kCommandFailedText);
    }
    EXPECT_EQ(settings(), before);
}

TEST_F(SettingsTest, TableWithoutARowFailsTheRead) {
    // With no row in the table the read fails with the generic text; no defaults are synthesised.
    pool().execute(R"(DELETE FROM "print_paper_settings")");
    const auto out = call("get_print_paper_settings");
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.payload, kCommandFailedText);
}

// --- template upload ----------------------------------------------------------------------

class UploadTest : public SettingsTest {
  protected:
    void SetUp() override {
        SettingsTest::SetUp();
        // Picked sources live in their own folder, apart from the assets folder where copies go,
        // so copies() never counts a source.
        source_dir_ = dir_.path() / "picked";
        std::filesystem::create_directories(source_dir_);
    }
    std::filesystem::path source(const std::string& name, const std::string& content = "picture") {
        const auto p = source_dir_ / name;
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }
    // Lists everything in the assets folder, so the counts include any copy a failed upload may
    // have left.
    std::vector<std::filesystem::path> copies() {
        std::vector<std::filesystem::path> out;
        for (const auto& e : std::filesystem::directory_iterator(paths().assets)) {
            out.push_back(e.path());
        }
        return out;
    }
    test_support::Outcome upload(const std::filesystem::path& p) {
        return call("upload_template", Json{{"path", p.string()}});
    }
    std::string template_path() { return settings()["templatePath"]; }

    std::filesystem::path source_dir_;
};

// Reads the whole file as bytes; binary mode keeps NULs and CR bytes exact for comparisons.
std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(UploadTest, CopiesUnderAFreshNameAndRecordsTheFullPath) {
    // The length is given explicitly because the content holds a NUL, which a C-string constructor
    // would stop at. The extension is upper case.
    const auto picked = source("Header.PNG", std::string("\x89PNG\r\n\0data", 11));
    ::chmod(picked.c_str(), 0640);
    const auto out = upload(picked);
    ASSERT_TRUE(out.ok) << out.payload;
    EXPECT_EQ(out.payload, "null");

    const auto made = copies();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(template_path(), made[0].string());
    EXPECT_EQ(made[0].parent_path(), paths().assets);
    // The name is "print-paper-", a lower-case version-4 UUID and a lower-case ".png", even though
    // the source said ".PNG".
    EXPECT_TRUE(std::regex_match(
        made[0].filename().string(),
        std::regex("print-paper-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
                   "[0-9a-f]{12}\\.png")))
        << made[0];
    EXPECT_EQ(read_file(made[0]), read_file(picked));
    // The source is copied, not moved.
    EXPECT_TRUE(std::filesystem::exists(picked));
    EXPECT_EQ(std::filesystem::status(made[0]).permissions(),
              std::filesystem::status(picked).permissions());
}

TEST_F(UploadTest, CopyTakesTheSubtypeOfTheExtensionsMimeType) {
    struct Case {
        const char* name;
        const char* extension;
    };
    // The copy's extension is the MIME subtype guessed from the source's extension,
    // case-insensitively. Only the last dot counts, as "my.paper.png" and "..png" show.
    const Case cases[] = {
        {"paper.jpg", "jpeg"},   {"paper.JPEG", "jpeg"},   {"paper.jpe", "jpeg"},
        {"paper.Jfif", "jpeg"},  {"paper.svg", "svg+xml"}, {"paper.svgz", "svg+xml"},
        {"paper.tif", "tiff"},   {"paper.ico", "x-icon"},  {"paper.gif", "gif"},
        {"paper.bmp", "bmp"},    {"paper.webp", "webp"},   {"paper.heic", "heic"},
        {"paper.avif", "avif"},  {"paper.pdf", "pdf"},     {"notes.txt", "plain"},
        {"my.paper.png", "png"}, {"..png", "png"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(upload(source(c.name)).ok) << c.name;
        // Each upload replaces the stored path, and the file named there must exist.
        const std::filesystem::path stored = template_path();
        EXPECT_EQ(stored.extension().string(), std::string(".") + c.extension) << c.name;
        EXPECT_TRUE(std::filesystem::is_regular_file(stored)) << c.name;
    }
    // One copy per upload: earlier copies are not removed when a later upload replaces the path.
    EXPECT_EQ(copies().size(), std::size(cases));
}

TEST_F(UploadTest, UnusableSourceCopiesAndStoresNothing) {
    // The baseline copy and path that every refused case below must leave untouched.
    ASSERT_TRUE(upload(source("first.png")).ok);
    const auto first = template_path();

    std::filesystem::create_directory(source_dir_ / "x.png");
    ::mkfifo((source_dir_ / "pipe.png").c_str(), 0600);
    // ".png" counts as a name with no extension, "paper.p ng" has an extension the table lacks,
    // and the last entry ends in an empty path component after a directory.
    const std::filesystem::path cases[] = {
        source("paper"),       // no extension
        source(".png"),        // a name that only starts with a dot
        source("paper."),      // an empty extension
        source("paper.docx"),  // a type the table does not hold
        source("paper.p ng"),
        source_dir_ / "nope.png",  // no such file
        source_dir_ / "x.png",     // a directory
        source_dir_ / "pipe.png",  // a FIFO: refused, not waited on
        source_dir_ / "x.png" / "",
    };
    for (const auto& p : cases) {
        const auto out = upload(p);
        EXPECT_FALSE(out.ok) << p;
        EXPECT_EQ(out.payload, kCommandFailedText) << p;
    }
    // None of the refusals left a copy or changed the stored path.
    EXPECT_EQ(copies().size(), 1u);
    EXPECT_EQ(template_path(), first);
}

TEST_F(UploadTest, MissingAssetsFolderStoresNothing) {
    // Without the assets folder the upload fails and the stored path stays empty.
    std::filesystem::remove_all(paths().assets);
    EXPECT_FALSE(upload(source("a.png")).ok);
    EXPECT_EQ(template_path(), "");
}

TEST_F(UploadTest, SecondUploadKeepsBothCopiesAndNamesTheSecond) {
    ASSERT_TRUE(upload(source("a.png", "one")).ok);
    const auto first = template_path();
    ASSERT_TRUE(upload(source("b.png", "two")).ok);
    const auto second = template_path();
    // Each upload takes a fresh name, so the second does not overwrite the first, and both copies
    // keep their own contents.
    EXPECT_NE(first, second);
    EXPECT_EQ(copies().size(), 2u);
    EXPECT_EQ(read_file(first), "one");
    EXPECT_EQ(read_file(second), "two");
}

TEST_F(UploadTest, SetSettingsLeavesTheUploadedPath) {
    ASSERT_TRUE(upload(source("a.png")).ok);
    const auto uploaded = template_path();
    // The set command's "/ignored.png" does not replace the uploaded path, while the other members
    // still change.
    ASSERT_TRUE(call("set_print_paper_settings", Json{{"data", changed_settings()}}).ok);
    EXPECT_EQ(template_path(), uploaded);
    EXPECT_EQ(settings()["mode"], "Predesigned");
}

TEST_F(UploadTest, FailureRecordDoesNotNameThePickedFile) {
    // Exactly one record per failed upload is expected, and neither record may contain "private-",
    // which both picked names carry.
    install_panic_hook();
    test_support::LogCapture capture;
    EXPECT_FALSE(upload(source("private-name.docx")).ok);
    EXPECT_FALSE(upload(source_dir_ / "private-missing.png").ok);
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 2u);
    for (const auto& r : records) {
        EXPECT_EQ(r.text.find("private-"), std::string::npos) << r.text;
    }
}

TEST_F(UploadTest, PathMustBeText) {
    // A null path is refused at argument parsing with the usual prefix. Only the payload is
    // checked.
    const auto out = call("upload_template", R"({"path":null})");
    EXPECT_EQ(out.payload,
              "invalid args `path` for command `upload_template`: invalid type: null, expected a "
              "string");
}

}  // namespace
}  // namespace oru
