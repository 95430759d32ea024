/*
 * Tests FileSystemOps, the page's file operations, on a temporary tree. PickedPaths holds the
 * paths a user chose in dialogs and is shared by pointer with FileSystemOps. The cases show that
 * list_folder, make_folder and open_lines act only on a path that was itself picked, not on one
 * inside or beside it, and that they report failures as a desktop::Error whose text is compared
 * exactly. LineReader reads a regular file in pieces bounded by line and byte counts. open_lines
 * and next_lines wrap readers in handles owned by one window, which are limited per window and
 * freed at end of file or by page_ended.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "desktop/error.hpp"
#include "desktop/file_access.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A temporary tree, with what a user picked in open dialogs:
//   picked/            (picked folder)  a.txt, sub/, link -> ../outside.txt
//   picked-file.txt    (picked file)
//   gone/              (picked folder, removed since)
//   sibling/           sibling.txt, outside.txt (nothing of it picked)
class FileSystemOpsTest : public testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/desktop-fs-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        // canonical resolves any symlink in the temporary path, so the picked paths and the paths
        // the tests build share one spelling.
        tmp_ = fs::canonical(tmpl);
        fs::create_directories(tmp_ / "picked" / "sub");
        fs::create_directories(tmp_ / "sibling");
        fs::create_directories(tmp_ / "gone");
        std::ofstream(tmp_ / "picked" / "a.txt") << "a";
        std::ofstream(tmp_ / "outside.txt") << "outside";
        std::ofstream(tmp_ / "sibling" / "sibling.txt") << "s";
        std::ofstream(tmp_ / "picked-file.txt") << "one\ntwo\n";
        fs::create_symlink("../outside.txt", tmp_ / "picked" / "link");
        // add must return true for each path. "gone" is added while it exists and removed
        // afterwards, so PickedPaths keeps a path with nothing behind it.
        for (const char* p : {"picked", "picked-file.txt", "gone"})
            ASSERT_TRUE(picked_->add(tmp_ / p));
        fs::remove(tmp_ / "gone");
    }
    void TearDown() override { fs::remove_all(tmp_); }

    // Builds an absolute path under the temporary root.
    std::string path(const std::string& relative) const { return (tmp_ / relative).string(); }

    // The reply as the page sees it: {ok, value} or {ok, error}.
    static json outcome(const std::function<json()>& op) {
        // Only desktop::Error becomes {ok:false}. Any other exception escapes outcome and fails
        // the test.
        try {
            return {{"ok", true}, {"value", op()}};
        } catch (const desktop::Error& e) {
            return {{"ok", false}, {"error", e.what()}};
        }
    }

    fs::path tmp_;
    // Declared before ops_, so it is initialised first. ops_ shares this same object, so paths
    // added in SetUp are seen by the operations.
    std::shared_ptr<desktop::PickedPaths> picked_ = std::make_shared<desktop::PickedPaths>();
    desktop::FileSystemOps ops_{picked_};
};

TEST_F(FileSystemOpsTest, ListsOnlyAPickedFolder) {
    // One row of a folder listing, with the four flags the page receives.
    auto entry = [](const char* name, bool dir, bool file, bool link) {
        return json{{"name", name}, {"isDirectory", dir}, {"isFile", file}, {"isSymlink", link}};
    };
    const std::string refused = "fs:read_dir refused: the path was not picked by the user";
    struct Case {
        std::string path;
        json expected;
    };
    // "picked/sub/.." names the picked folder once normalised and is listed. "picked/sub", the
    // parent, and a relative "picked" are refused. A picked file, and the picked folder that has
    // gone, pass the picked check but fail to read.
    const std::vector<Case> cases = {
        // Ordered by name; the link is reported as a link, not followed.
        {path("picked"),
         {{"ok", true},
          {"value",
           {entry("a.txt", false, true, false), entry("link", false, false, true),
            entry("sub", true, false, false)}}}},
        {path("picked/sub/.."),
         {{"ok", true},
          {"value", json::array({
                        entry("a.txt", false, true, false),
                        entry("link", false, false, true),
                        entry("sub", true, false, false),
                    })}}},
        {path("sibling"), {{"ok", false}, {"error", refused}}},
        {path("picked/sub"), {{"ok", false}, {"error", refused}}},  // inside: not picked itself
        {tmp_.string(), {{"ok", false}, {"error", refused}}},       // the parent
        {"picked", {{"ok", false}, {"error", refused}}},            // relative
        {path("picked-file.txt"),
         {{"ok", false}, {"error", "fs:read_dir failed: the folder could not be read"}}},
        {path("gone"),
         {{"ok", false}, {"error", "fs:read_dir failed: the folder could not be read"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome([&] {
                      return ops_.list_folder({{"path", c.path}});
                  }),
                  c.expected)
            << c.path;
    // A path that is not a string is reported as missing.
    EXPECT_EQ(
        outcome([&] {
            return ops_.list_folder({{"path", 7}});
        }),
        (json{{"ok", false}, {"error", "invalid arguments of fs:read_dir: `path` is missing"}}));
}

// make_folder works only on a picked path itself, which in this tree is the removed "gone".
TEST_F(FileSystemOpsTest, MakesOnlyAPickedFolderThatHasGone) {
    const std::string refused = "fs:mkdir refused: the path was not picked by the user";
    struct Case {
        std::string path;
        json expected;
        bool made;  // a folder is at the path afterwards
    };
    // The cases run in order: the first makes "gone", so the second meets the existing folder and
    // reports the system's "File exists".
    const std::vector<Case> cases = {
        {path("gone"), {{"ok", true}, {"value", nullptr}}, true},
        {path("gone"), {{"ok", false}, {"error", "fs:mkdir failed: File exists"}}, true},
        {path("picked/new"), {{"ok", false}, {"error", refused}}, false},  // inside a picked one
        {path("sibling/new"), {{"ok", false}, {"error", refused}}, false},
        {path("new"), {{"ok", false}, {"error", refused}}, false},
        {path("picked/../new"), {{"ok", false}, {"error", refused}}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome([&] {
                      return ops_.make_folder({{"path", c.path}});
                  }),
                  c.expected)
            << c.path;
        // Checks the disk directly: refused cases must leave no folder behind.
        EXPECT_EQ(fs::is_directory(c.path), c.made) << c.path;
    }
}

TEST(LineReader, ReadsLinesInPiecesToTheEnd) {
    char tmpl[] = "/tmp/desktop-lines-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    fs::path dir = tmpl;
    struct Case {
        const char* name;
        std::string text;
        std::size_t max_lines;
        std::size_t max_bytes;
        // Each inner vector is what one call to next must return; done must be true only on the
        // last call.
        std::vector<std::vector<std::string>> pieces;  // the last piece ends the file
    };
    // With max_bytes 10 this line is still returned whole, so a piece holds at least one line even
    // when it exceeds the byte budget.
    const std::string long_line(100'000, 'x');  // longer than one read of the file
    // "byte budget" shows the budget is checked after each line: "aaaa" brings the total to 4,
    // which is under 6, so "bbbb" is added for 8 and the piece ends. "exactly filled" is done on
    // its first piece. Line breaks are "\n", with a "\r" before one, or at the very end, dropped.
    const std::vector<Case> cases = {
        {"empty", "", 10, 1000, {{}}},
        {"one line without a break", "only", 10, 1000, {{"only"}}},
        {"by two", "1\n2\n3\n4\n5\n", 2, 1000, {{"1", "2"}, {"3", "4"}, {"5"}}},
        {"exactly filled", "1\n2\n", 2, 1000, {{"1", "2"}}},
        {"crlf and empty lines", "a\r\n\r\n\nb\r", 10, 1000, {{"a", "", "", "b"}}},
        {"byte budget", "aaaa\nbbbb\ncccc\n", 10, 6, {{"aaaa", "bbbb"}, {"cccc"}}},
        {"a long line", long_line + "\nend", 1, 10, {{long_line}, {"end"}}},
        {"invalid utf-8 kept as bytes", "\xff\xfe\n", 10, 1000, {{"\xff\xfe"}}},
    };
    for (const auto& c : cases) {
        fs::path file = dir / "text";
        // The same file is truncated and rewritten for each case.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
        auto reader = desktop::LineReader::open(file);
        ASSERT_TRUE(reader) << c.name;
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            auto piece = reader->next(c.max_lines, c.max_bytes);
            EXPECT_EQ(piece.lines, c.pieces[i]) << c.name << ", piece " << i;
            EXPECT_EQ(piece.done, i + 1 == c.pieces.size()) << c.name << ", piece " << i;
        }
    }

    // A line longer than the bound is a failure, not a piece of memory without end.
    std::ofstream(dir / "huge", std::ios::binary)
        << std::string(desktop::LineReader::kMaxLineBytes + 1, 'y');
    // One byte over kMaxLineBytes with no line break: next must throw a desktop::Error rather than
    // return a piece.
    auto huge = desktop::LineReader::open(dir / "huge");
    ASSERT_TRUE(huge);
    EXPECT_THROW(huge->next(1, 10), desktop::Error);

    // Only regular files open.
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    EXPECT_FALSE(desktop::LineReader::open(dir / "pipe"));
    EXPECT_FALSE(desktop::LineReader::open(dir));
    EXPECT_FALSE(desktop::LineReader::open(dir / "missing"));
    fs::remove_all(dir);
}

// Handles from open_lines belong to the window that opened them and are used through next_lines
// with optional maxLines.
TEST_F(FileSystemOpsTest, LineHandlesBelongToTheirPageUntilTheEnd) {
    auto open = [&](const std::string& window, const std::string& p) {
        return outcome([&] { return ops_.open_lines(window, {{"path", p}}); });
    };
    auto next = [&](const std::string& window, const json& args) {
        return outcome([&] { return ops_.next_lines(window, args); });
    };
    const json unknown = {
        {"ok", false},
        {"error", "fs:read_text_file_lines_next refused: no file is open under that handle"}};

    // A file beside the picked ones, or inside a picked folder, is refused. A picked folder passes
    // the check but cannot be read as lines.
    EXPECT_EQ(
        open("main", path("sibling/sibling.txt")),
        (json{{"ok", false},
              {"error", "fs:read_text_file_lines refused: the path was not picked by the user"}}));
    EXPECT_EQ(
        open("main", path("picked/a.txt")),  // inside a picked folder
        (json{{"ok", false},
              {"error", "fs:read_text_file_lines refused: the path was not picked by the user"}}));
    EXPECT_EQ(open("main", path("picked"))["error"],
              "fs:read_text_file_lines failed: the file could not be read");

    json opened = open("main", path("picked-file.txt"));
    ASSERT_EQ(opened["ok"], true) << opened;
    const json handle = opened["value"];
    // Another window's handle gets the same reply as a handle that does not exist.
    EXPECT_EQ(next("print", {{"handle", handle}}), unknown);  // another window's handle
    // maxLines 0 is refused, and so is a handle given as the string "1".
    EXPECT_EQ(next("main", {{"handle", handle}, {"maxLines", 0}})["ok"], false);
    EXPECT_EQ(next("main", {{"handle", "1"}})["ok"], false);
    // With maxLines 1 the first call returns "one" and is not done; the next call, without
    // maxLines, returns "two" and reaches the end.
    EXPECT_EQ(next("main", {{"handle", handle}, {"maxLines", 1}}),
              (json{{"ok", true}, {"value", {{"lines", {"one"}}, {"done", false}}}}));
    EXPECT_EQ(next("main", {{"handle", handle}}),
              (json{{"ok", true}, {"value", {{"lines", {"two"}}, {"done", true}}}}));
    // Freed at the end of the file.
    EXPECT_EQ(next("main", {{"handle", handle}}), unknown);
    // open_readers counts a window's live readers; reaching the end freed this one.
    EXPECT_EQ(ops_.open_readers("main"), 0u);

    // Bounded per page, and freed when the page goes; other pages keep theirs.
    std::vector<json> handles;
    // Fills the window up to kMaxReadersPerPage. The open after that is refused with a message
    // naming the limit of 16.
    for (std::size_t i = 0; i < desktop::FileSystemOps::kMaxReadersPerPage; ++i) {
        json h = open("main", path("picked-file.txt"));
        ASSERT_EQ(h["ok"], true) << h;
        handles.push_back(h["value"]);
    }
    EXPECT_EQ(
        open("main", path("picked-file.txt")),
        (json{{"ok", false},
              {"error", "fs:read_text_file_lines refused: the page has 16 files open already"}}));
    // "print" opens its reader before "main" ends, so the test can show page_ended("main") leaves
    // it alone.
    json print_handle = open("print", path("picked-file.txt"))["value"];
    ops_.page_ended("main");
    EXPECT_EQ(ops_.open_readers("main"), 0u);
    EXPECT_EQ(next("main", {{"handle", handles.front()}}), unknown);
    // The handle opened by "print" still reads, and a new handle for "main" differs from the ones
    // freed.
    EXPECT_EQ(next("print", {{"handle", print_handle}})["ok"], true);
    // Handles are not given out again.
    EXPECT_NE(open("main", path("picked-file.txt"))["value"], handles.front());
}

}  // namespace
