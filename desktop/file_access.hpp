// The file-system plug-in's reach: exactly the files and folders the user picked in an open
// dialog during this run, compared in canonical form (symlinks and ".." resolved), so a sibling,
// a parent, an entry of a picked folder or a link placed later reaches nothing. On those paths
// a page may read files (whole, or line by line through a handle), list a picked folder and
// make a picked folder that has gone since; nothing writes into a file. The set is shared by
// the dialog plug-in, which fills it, and the file-system plug-in, which consults it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>
#include "desktop/app.hpp"

namespace desktop {

class PickedPaths {
  public:
    // Adds a path the user picked; answers its canonical form, or nothing when it cannot be
    // resolved (then nothing is added).
    std::optional<std::filesystem::path> add(const std::filesystem::path& picked);

    // The canonical form of `path` when it is absolute and names a picked path. A picked file
    // that has gone since still counts (its canonical form is kept as it was).
    std::optional<std::filesystem::path> allowed(const std::filesystem::path& path) const;

  private:
    mutable std::mutex mutex_;
    std::set<std::filesystem::path> paths_;
};

// The bytes of a regular file at the canonical `path`; nothing when it cannot be read (gone,
// not a regular file, a link put in its place, no permission).
std::optional<std::vector<std::uint8_t>> read_picked_file(const std::filesystem::path& path);

struct FolderEntry {
    std::string name;
    bool is_directory = false;
    bool is_file = false;
    bool is_symlink = false;  // the link itself; it is not followed
};

// The entries of the folder at the canonical `path` ("." and ".." left out), ordered by name;
// nothing when it is not a folder that can be read (a link put in its place included).
std::optional<std::vector<FolderEntry>> list_picked_folder(const std::filesystem::path& path);

// Makes the folder at the canonical `path` (mode 0777 less the umask); its parent must exist.
// Answers the failure, if any (a file or folder there already included).
std::error_code make_picked_folder(const std::filesystem::path& path);

// A text file read line by line, in pieces. Lines end at "\n" (a "\r" before it is dropped); the
// last line needs no line break. Thread-safe: concurrent pieces are read one after the other.
class LineReader {
  public:
    static constexpr std::size_t kMaxLineBytes = 1 << 20;

    // The regular file at the canonical `path`; nothing when it cannot be opened (gone, not a
    // regular file, a link put in its place, no permission). Never waits for a writer.
    static std::unique_ptr<LineReader> open(const std::filesystem::path& path);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    struct Piece {
        std::vector<std::string> lines;
        bool done = false;  // the file has no line after these
    };
    // At most `max_lines` lines (at least 1), and no more once `max_bytes` of text are
    // gathered (the line that reaches it included). Throws desktop::Error when the file cannot
    // be read or a line is longer than kMaxLineBytes.
    Piece next(std::size_t max_lines, std::size_t max_bytes);

  private:
    explicit LineReader(int fd) : fd_(fd) {}
    bool fill();  // reads more into the buffer; false at the end of the file
    std::mutex mutex_;
    int fd_;
    std::string buffer_;
    std::size_t start_ = 0;  // where the unread text in `buffer_` begins
    bool eof_ = false;
};

// The file-system plug-in's operations on folders and line-by-line reading, apart from the
// channel. Each takes the calling window and the call's JSON arguments, answers the reply's
// value and throws desktop::Error with the text the page's promise is rejected with. Line
// readers belong to the page that opened them: at most kMaxReadersPerPage at a time, freed at
// the end of the file, on a read failure and when the page goes.
class FileSystemOps {
  public:
    static constexpr std::size_t kMaxReadersPerPage = 16;
    static constexpr std::size_t kDefaultLines = 100;
    static constexpr std::size_t kMaxLines = 10'000;
    static constexpr std::size_t kMaxPieceBytes = 1 << 20;

    explicit FileSystemOps(std::shared_ptr<PickedPaths> picked) : picked_(std::move(picked)) {}

    // fs:mkdir {path} -> null
    nlohmann::json make_folder(const nlohmann::json& args) const;
    // fs:read_dir {path} -> [{name, isDirectory, isFile, isSymlink}]
    nlohmann::json list_folder(const nlohmann::json& args) const;
    // fs:read_text_file_lines {path} -> handle (a number)
    nlohmann::json open_lines(const std::string& window, const nlohmann::json& args);
    // fs:read_text_file_lines_next {handle, maxLines?} -> {lines, done}
    nlohmann::json next_lines(const std::string& window, const nlohmann::json& args);
    // The page of `window` has gone: its readers are freed.
    void page_ended(const std::string& window);

    std::size_t open_readers(const std::string& window) const;

  private:
    // The canonical form of the `path` argument, when it names a picked path.
    std::filesystem::path picked_path(const char* operation, const nlohmann::json& args) const;

    std::shared_ptr<PickedPaths> picked_;
    mutable std::mutex mutex_;
    std::uint64_t next_handle_ = 1;
    std::map<std::pair<std::string, std::uint64_t>, std::shared_ptr<LineReader>> readers_;
};

namespace plugins {

// "fs": reads the paths in `picked`, nothing else. Give the same set to `dialog`.
Plugin file_system(std::shared_ptr<PickedPaths> picked);

}  // namespace plugins

}  // namespace desktop
