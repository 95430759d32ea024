/*
 * Gives pages access only to paths the user picked. PickedPaths stores canonical picked paths and
 * answers whether a requested absolute path resolves to exactly one of them. The plugin operations
 * pass every path through that check, then give the resolved path to low-level helpers that open
 * it without following a final symlink and check its type on the open descriptor. Line-by-line
 * reading keeps one LineReader per window and handle in FileSystemOps, capped per page. Each
 * reader advances in pieces on background threads and is dropped when its file is done, a read
 * fails, or the page ends.
 */
#include "desktop/file_access.hpp"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "desktop/background.hpp"
#include "desktop/error.hpp"

namespace desktop {

namespace fs = std::filesystem;

// canonical resolves every symlink and requires the path to exist, so a path that cannot be
// resolved is never recorded and the caller gets nullopt.
std::optional<fs::path> PickedPaths::add(const fs::path& picked) {
    std::error_code ec;
    fs::path canonical = fs::canonical(picked, ec);
    if (ec) return std::nullopt;
    std::lock_guard lock(mutex_);
    paths_.insert(canonical);
    return canonical;
}

// Only the exact picked paths match, not entries below a picked folder. weakly_canonical lets a
// path that does not exist yet, such as a folder to be made, still resolve and be compared. The
// lock covers only the set lookup.
std::optional<fs::path> PickedPaths::allowed(const fs::path& path) const {
    if (!path.is_absolute()) return std::nullopt;
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(path, ec);
    if (ec) return std::nullopt;
    std::lock_guard lock(mutex_);
    if (!paths_.count(canonical)) return std::nullopt;
    return canonical;
}

std::optional<std::vector<std::uint8_t>> read_picked_file(const fs::path& path) {
    // The path was resolved just before; a link in its place now was put in between.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    // Closes the descriptor on every return path below, including the early ones.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    // The type is checked on the descriptor actually opened, not on the path, so directories,
    // pipes and devices are refused.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    // The size is only a hint. The loop reads until read returns 0, so a file that grows or
    // shrinks meanwhile is still read to its current end.
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A read interrupted by a signal is retried instead of failing the whole read.
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
}

std::optional<std::vector<FolderEntry>> list_picked_folder(const fs::path& path) {
    // O_DIRECTORY makes open fail on anything but a folder, and O_NOFOLLOW makes it fail when the
    // final component is a symlink.
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    // On success the DIR owns fd and closedir closes it. Only on failure must fd be closed here.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return std::nullopt;
    }
    std::vector<FolderEntry> entries;
    // readdir returns null both at the end and on error, so errno is zeroed first and checked
    // after the loop to tell the two apart.
    errno = 0;
    while (const dirent* d = ::readdir(dir)) {
        std::string name = d->d_name;
        if (name == "." || name == "..") continue;
        FolderEntry e;
        e.name = name;
        unsigned char type = d->d_type;
        // Some file systems report no type in the entry. fstatat relative to the folder's
        // descriptor, without following links, fills it in. If fstatat fails, the type stays
        // unknown and all three flags below end up false.
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(::dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                type = S_ISDIR(st.st_mode)   ? DT_DIR
                       : S_ISREG(st.st_mode) ? DT_REG
                       : S_ISLNK(st.st_mode) ? DT_LNK
                                             : DT_UNKNOWN;
            }
        }
        e.is_directory = type == DT_DIR;
        e.is_file = type == DT_REG;
        e.is_symlink = type == DT_LNK;
        entries.push_back(std::move(e));
        // Reset because fstatat or the allocation above may have set errno, which would otherwise
        // look like a readdir failure.
        errno = 0;
    }
    bool failed = errno != 0;
    ::closedir(dir);
    if (failed) return std::nullopt;
    // readdir gives no order, so entries are sorted by name in byte order to give the page a
    // stable listing.
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return entries;
}

std::error_code make_picked_folder(const fs::path& path) {
    // errno is read right away, before anything can overwrite it. The mode is reduced by the
    // process umask, and an existing path fails with EEXIST.
    if (::mkdir(path.c_str(), 0777) != 0) return {errno, std::system_category()};
    return {};
}

// --- line by line ---------------------------------------------------------------------------

std::unique_ptr<LineReader> LineReader::open(const fs::path& path) {
    // Non-blocking, so that a pipe put in the file's place does not wait for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat st {};
    // O_NONBLOCK has no effect on reads from a regular file, so only the open itself is kept from
    // blocking on a pipe.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<LineReader>(new LineReader(fd));
}

LineReader::~LineReader() {
    ::close(fd_);
}

// Drops the consumed prefix before reading, which shifts every offset into buffer_ back by the old
// start_. Callers holding offsets must rebase them. It appends one chunk and returns true, or
// returns false once end of file is seen, and end of file stays set. A read error throws.
bool LineReader::fill() {
    if (eof_) return false;
    if (start_ > 0) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw Error("the file could not be read");
        if (n == 0) {
            eof_ = true;
            return false;
        }
        buffer_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }
}

// The reader's mutex serialises concurrent next calls on one handle. At least one line is returned
// unless the file is exhausted. The byte budget is checked only before each further line, so a
// piece can pass max_bytes by one line. For example, with max_bytes 10 and 8-byte lines, the first
// line gives 8 bytes, the second is still taken to give 16, and then the loop stops.
LineReader::Piece LineReader::next(std::size_t max_lines, std::size_t max_bytes) {
    std::lock_guard lock(mutex_);
    Piece piece;
    std::size_t bytes = 0;
    std::size_t searched = start_;  // no line break before this offset
    max_lines = std::max<std::size_t>(max_lines, 1);
    while (piece.lines.size() < max_lines && (piece.lines.empty() || bytes < max_bytes)) {
        // Searching from searched rather than start_ avoids rescanning text already known to hold
        // no line break.
        std::size_t end = buffer_.find('\n', searched);
        std::size_t after = end + 1;
        if (end == std::string::npos) {
            // An unterminated tail longer than the limit fails here, before reading more, which
            // bounds how far buffer_ can grow.
            if (buffer_.size() - start_ > kMaxLineBytes)
                throw Error("a line is longer than " + std::to_string(kMaxLineBytes) + " bytes");
            std::size_t kept = buffer_.size() - start_;
            if (fill()) {
                searched = kept;  // fill moved the unread text to the front
                continue;
            }
            // End of file with nothing left unread ends the piece with the lines gathered so far.
            if (buffer_.size() == start_) break;
            end = after = buffer_.size();  // the last line, without a line break
        }
        std::size_t length = end - start_;
        // A CRLF ending is returned without its carriage return.
        if (length > 0 && buffer_[end - 1] == '\r') --length;
        if (length > kMaxLineBytes)
            throw Error("a line is longer than " + std::to_string(kMaxLineBytes) + " bytes");
        piece.lines.emplace_back(buffer_, start_, length);
        bytes += length;
        start_ = searched = after;
    }
    // When the piece used up the buffer exactly, one more read lets done report end of file now,
    // instead of requiring one more call that would return no lines. This read can also throw.
    if (buffer_.size() == start_ && !eof_) fill();
    piece.done = eof_ && buffer_.size() == start_;
    return piece;
}

// --- the operations ---------------------------------------------------------------------------

namespace {

// The `path` argument, when it is a text without NUL characters.
std::optional<std::string> path_member(const nlohmann::json& j) {
    // An empty path or one holding NUL is refused, since c_str would cut the path at the first
    // NUL.
    if (!j.is_object() || !j.contains("path") || !j.at("path").is_string()) return std::nullopt;
    std::string path = j.at("path").get<std::string>();
    if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
    return path;
}

}  // namespace

// Shared argument and picked-path check of the operations. Each failure throws an Error naming the
// operation, which the plugin wrappers turn into a rejection.
fs::path FileSystemOps::picked_path(const char* operation, const nlohmann::json& args) const {
    auto path = path_member(args);
    if (!path)
        throw Error(std::string("invalid arguments of ") + operation + ": `path` is missing");
    auto allowed = picked_->allowed(*path);
    if (!allowed)
        throw Error(std::string(operation) + " refused: the path was not picked by the user");
    return *allowed;
}

nlohmann::json FileSystemOps::make_folder(const nlohmann::json& args) const {
    auto path = picked_path("fs:mkdir", args);
    if (auto ec = make_picked_folder(path)) throw Error("fs:mkdir failed: " + ec.message());
    return nullptr;
}

nlohmann::json FileSystemOps::list_folder(const nlohmann::json& args) const {
    auto path = picked_path("fs:read_dir", args);
    auto entries = list_picked_folder(path);
    if (!entries) throw Error("fs:read_dir failed: the folder could not be read");
    nlohmann::json out = nlohmann::json::array();
    for (const auto& e : *entries)
        out.push_back({{"name", e.name},
                       {"isDirectory", e.is_directory},
                       {"isFile", e.is_file},
                       {"isSymlink", e.is_symlink}});
    return out;
}

nlohmann::json FileSystemOps::open_lines(const std::string& window, const nlohmann::json& args) {
    auto path = picked_path("fs:read_text_file_lines", args);
    const std::string too_many = "fs:read_text_file_lines refused: the page has " +
                                 std::to_string(kMaxReadersPerPage) + " files open already";
    // Checked before opening so a full page opens no file, and checked again under the lock
    // because another call may have added a reader in between.
    if (open_readers(window) >= kMaxReadersPerPage) throw Error(too_many);
    std::shared_ptr<LineReader> reader = LineReader::open(path);
    if (!reader) throw Error("fs:read_text_file_lines failed: the file could not be read");
    std::lock_guard lock(mutex_);
    std::size_t open = 0;
    for (const auto& [key, _] : readers_)
        if (key.first == window) ++open;
    if (open >= kMaxReadersPerPage) throw Error(too_many);
    // Handles come from one counter shared by all windows, and each handle is taken once, so a
    // handle is not handed out again by this object.
    std::uint64_t handle = next_handle_++;
    readers_.emplace(std::make_pair(window, handle), std::move(reader));
    return handle;
}

nlohmann::json FileSystemOps::next_lines(const std::string& window, const nlohmann::json& args) {
    const std::string invalid = "invalid arguments of fs:read_text_file_lines_next: ";
    // A whole number from 1 to `max`, however the page wrote it.
    auto counted = [](const nlohmann::json& v, std::uint64_t max) -> std::optional<std::uint64_t> {
        if (!v.is_number_integer()) return std::nullopt;
        if (v.is_number_unsigned()) {
            auto n = v.get<std::uint64_t>();
            if (n >= 1 && n <= max) return n;
            return std::nullopt;
        }
        auto n = v.get<std::int64_t>();
        if (n >= 1 && static_cast<std::uint64_t>(n) <= max) return static_cast<std::uint64_t>(n);
        return std::nullopt;
    };
    std::optional<std::uint64_t> handle;
    if (args.is_object() && args.contains("handle"))
        handle = counted(args.at("handle"), UINT64_MAX);
    if (!handle) throw Error(invalid + "`handle` is missing");
    std::size_t max_lines = kDefaultLines;
    if (auto it = args.find("maxLines"); it != args.end() && !it->is_null()) {
        auto n = counted(*it, kMaxLines);
        if (!n)
            throw Error(invalid + "`maxLines` is not a number from 1 to " +
                        std::to_string(kMaxLines));
        max_lines = static_cast<std::size_t>(*n);
    }
    const auto key = std::make_pair(window, *handle);
    // The reader is copied out under the lock and read without it, so other handles stay usable
    // during a slow read. An erase by page_ended meanwhile leaves this reader alive until the call
    // returns.
    std::shared_ptr<LineReader> reader;
    {
        std::lock_guard lock(mutex_);
        auto it = readers_.find(key);
        if (it != readers_.end()) reader = it->second;
    }
    if (!reader)
        throw Error("fs:read_text_file_lines_next refused: no file is open under that handle");
    auto forget = [&] {
        std::lock_guard lock(mutex_);
        readers_.erase(key);
    };
    LineReader::Piece piece;
    try {
        piece = reader->next(max_lines, kMaxPieceBytes);
    } catch (const Error& e) {
        // A reader that failed once is dropped, so the handle is no longer valid.
        forget();
        throw Error(std::string("fs:read_text_file_lines_next failed: ") + e.what());
    }
    // A finished file's handle is removed, so a further call with it is refused.
    if (piece.done) forget();
    return {{"lines", piece.lines}, {"done", piece.done}};
}

void FileSystemOps::page_ended(const std::string& window) {
    std::lock_guard lock(mutex_);
    // Readers still in use by a running next_lines call stay alive through that call's own
    // shared_ptr.
    std::erase_if(readers_, [&](const auto& entry) { return entry.first.first == window; });
}

std::size_t FileSystemOps::open_readers(const std::string& window) const {
    std::lock_guard lock(mutex_);
    std::size_t open = 0;
    for (const auto& [key, _] : readers_)
        if (key.first == window) ++open;
    return open;
}

namespace plugins {

namespace {

std::optional<std::string> path_argument(const Call& call) {
    return path_member(call.json());
}

// Answers `call` with what `op` answers, or rejects it with the text of its desktop::Error.
template <typename Op>
void answer(Responder& respond, Op&& op) {
    // Only desktop::Error becomes a rejection. Any other exception leaves this function.
    try {
        respond.resolve_value(op());
    } catch (const Error& e) {
        respond.reject(e.what());
    }
}

enum class Read { Bytes, Text };

Operation read_operation(std::shared_ptr<PickedPaths> picked,
                         std::shared_ptr<Background> background, Read as) {
    // The path checks run on the calling thread. Only the file read runs on the background worker,
    // which gets its own copies of the path, name and responder.
    return [picked, background, as](App&, Call call) {
        auto path = path_argument(call);
        if (!path) {
            call.respond.reject("invalid arguments of " + call.name + ": `path` is missing");
            return;
        }
        auto allowed = picked->allowed(*path);
        if (!allowed) {
            call.respond.reject(call.name + " refused: the path was not picked by the user");
            return;
        }
        background->run([file = *allowed, as, name = call.name, respond = call.respond]() mutable {
            auto bytes = read_picked_file(file);
            if (!bytes) {
                respond.reject(name + " failed: the file could not be read");
                return;
            }
            if (as == Read::Bytes) {
                respond.resolve_bytes(std::move(*bytes));
            } else {
                // Invalid UTF-8 sequences are replaced when the text is written.
                respond.resolve_value(std::string(bytes->begin(), bytes->end()));
            }
        });
    };
}

}  // namespace

Plugin file_system(std::shared_ptr<PickedPaths> picked) {
    auto background = std::make_shared<Background>();
    Plugin p;
    p.name = "fs";
    p.operations["exists"] = [picked](App&, Call call) {
        auto path = path_argument(call);
        if (!path) {
            call.respond.reject("invalid arguments of fs:exists: `path` is missing");
            return;
        }
        auto allowed = picked->allowed(*path);
        if (!allowed) {
            call.respond.reject("fs:exists refused: the path was not picked by the user");
            return;
        }
        std::error_code ec;
        // An error while checking, such as missing permission on a parent folder, is absorbed by
        // ec and answered as false.
        call.respond.resolve_value(std::filesystem::exists(*allowed, ec));
    };
    p.operations["read_file"] = read_operation(picked, background, Read::Bytes);
    p.operations["read_text_file"] = read_operation(picked, background, Read::Text);

    // One FileSystemOps, and so one reader table, serves every operation of this plugin.
    auto ops = std::make_shared<FileSystemOps>(picked);
    p.operations["mkdir"] = [ops](App&, Call call) {
        answer(call.respond, [&] { return ops->make_folder(call.json()); });
    };
    p.operations["read_dir"] = [ops, background](App&, Call call) {
        // The arguments are copied into the task because call does not outlive this lambda.
        background->run([ops, args = call.json(), respond = call.respond]() mutable {
            answer(respond, [&] { return ops->list_folder(args); });
        });
    };
    // Opened here on the main thread, in order with the end of the page that opens it.
    p.operations["read_text_file_lines"] = [ops](App&, Call call) {
        answer(call.respond, [&] { return ops->open_lines(call.window, call.json()); });
    };
    // Pieces are read on the background worker, and next_lines takes the table lock only briefly,
    // so other calls are not held up by the read.
    p.operations["read_text_file_lines_next"] = [ops, background](App&, Call call) {
        background->run(
            [ops, window = call.window, args = call.json(), respond = call.respond]() mutable {
                answer(respond, [&] { return ops->next_lines(window, args); });
            });
    };
    // Lets the reader table forget every file a page left open when that page ends.
    p.page_ended = [ops](App&, const std::string& window) { ops->page_ended(window); };
    return p;
}

}  // namespace plugins

}  // namespace desktop
