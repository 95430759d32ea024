/*
 * Holds the set of paths the user picked, reads one whole picked file, and builds the "fs"
 * plug-in's exists, read_file and read_text_file operations. Each operation first takes a
 * non-empty `path` text, then asks PickedPaths for its canonical form and refuses anything not
 * picked. Only then does it touch the file system. The set is guarded by a mutex because the
 * dialog plug-in adds to it while operations consult it, and the file reads run on a Background
 * runner rather than the calling thread.
 */
#include "desktop/file_access.hpp"

#include <cerrno>
#include <memory>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "desktop/background.hpp"
#include "desktop/plugins.hpp"

namespace desktop {

namespace fs = std::filesystem;

std::optional<fs::path> PickedPaths::add(const fs::path& picked) {
    std::error_code ec;
    // fs::canonical needs the path to exist, so a pick that cannot be resolved yields an error
    // here and is never added.
    fs::path canonical = fs::canonical(picked, ec);
    if (ec) return std::nullopt;
    std::lock_guard lock(mutex_);
    paths_.insert(canonical);
    return canonical;
}

std::optional<fs::path> PickedPaths::allowed(const fs::path& path) const {
    if (!path.is_absolute()) return std::nullopt;
    std::error_code ec;
    // weakly_canonical resolves links and ".." while accepting a tail that no longer exists, so a
    // picked file removed since still produces the form stored by `add`; "/a/b/../c" becomes
    // "/a/c" before the lookup.
    fs::path canonical = fs::weakly_canonical(path, ec);
    if (ec) return std::nullopt;
    std::lock_guard lock(mutex_);
    // Only an exact match counts: "/a/c/x" is refused even when "/a/c" was picked.
    if (!paths_.count(canonical)) return std::nullopt;
    return canonical;
}

std::optional<std::vector<std::uint8_t>> read_picked_file(const fs::path& path) {
    // The path was resolved just before; a link in its place now was put in between.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    // Closes the descriptor on every return below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    // The type is checked on the opened descriptor itself, so a folder, FIFO or device is refused.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    // The size is only a hint: the loop reads until read answers 0, so a file that grows or
    // shrinks meanwhile is still read to its end.
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A read interrupted by a signal is retried; any other failure answers nothing.
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
}

namespace plugins {

namespace {

// The `path` argument, when it is a text without NUL characters.
std::optional<std::string> path_argument(const Call& call) {
    const auto& j = call.json();
    if (!j.is_object() || !j.contains("path") || !j.at("path").is_string()) return std::nullopt;
    std::string path = j.at("path").get<std::string>();
    // A NUL would cut the text handed to open short, so such a path is refused.
    if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
    return path;
}

enum class Read { Bytes, Text };

Operation read_operation(std::shared_ptr<PickedPaths> picked,
                         std::shared_ptr<Background> background, Read as) {
    return [picked, background, as](App&, Call call) {
        auto path = path_argument(call);
        if (!path) {
            call.respond.reject("invalid arguments of " + call.name + ": `path` is missing");
            return;
        }
        // The permission check runs before any work is handed to the background runner.
        auto allowed = picked->allowed(*path);
        if (!allowed) {
            call.respond.reject(call.name + " refused: the path was not picked by the user");
            return;
        }
        // The task holds its own copies of the canonical path, the call's name for the error text
        // and the responder, and it answers from the background thread.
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
    // One background runner serves both read operations.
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
        // With the error_code overload, a failure such as a permission error answers false instead
        // of throwing.
        call.respond.resolve_value(std::filesystem::exists(*allowed, ec));
    };
    p.operations["read_file"] = read_operation(picked, background, Read::Bytes);
    p.operations["read_text_file"] = read_operation(picked, background, Read::Text);
    return p;
}

}  // namespace plugins

}  // namespace desktop
