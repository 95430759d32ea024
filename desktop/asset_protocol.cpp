#include "desktop/asset_protocol.hpp"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gio/gio.h>

#include "desktop/glib_ptr.hpp"
#include "desktop/log.hpp"

namespace desktop {

namespace fs = std::filesystem;

namespace {

// Whether `root`'s components are a prefix of `path`'s (both canonical).
bool contains(const fs::path& root, const fs::path& path) {
    auto r = root.begin();
    auto p = path.begin();
    for (; r != root.end(); ++r, ++p) {
        if (r->empty()) continue;  // a trailing separator of the root
        if (p == path.end() || *r != *p) return false;
    }
    return true;
}

// Opening never waits: a FIFO would wait for a writer and a device for its line, on the main
// thread. Only a regular file is read from what was opened (`read_regular_file`). A terminal
// never becomes the process's own.
constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// A socket (or a device without its driver) cannot be opened at all: not a file, as a FIFO.
int status_of_open_error(int error) {
    return error == ENOENT || error == ENOTDIR || error == ENXIO ? 404 : 500;
}

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// The rest of `path` after the components of `prefix`, when `path` starts with all of them.
std::optional<fs::path> below(const fs::path& prefix, const fs::path& path) {
    auto r = prefix.begin();
    auto p = path.begin();
    for (; r != prefix.end(); ++r, ++p) {
        if (r->empty()) continue;  // a trailing separator of the prefix
        if (p == path.end() || *r != *p) return std::nullopt;
    }
    fs::path rest;
    for (; p != path.end(); ++p)
        if (!p->empty()) rest /= *p;
    return rest;
}

// The real path of an open descriptor.
std::optional<fs::path> real_path(int fd) {
    std::error_code ec;
    auto real = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
    if (ec) return std::nullopt;
    return real;
}

// Reads a whole regular file from `fd`; anything else that was opened (a FIFO, a device, a
// folder) is not a file and is answered 404 before a byte is read.
std::optional<std::vector<std::uint8_t>> read_regular_file(int fd, int& status) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        status = 500;
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        status = 404;
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            status = 500;
            return std::nullopt;
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    status = 200;
    return bytes;
}

std::string guess_content_type(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    gboolean uncertain = FALSE;
    GCharPtr type(g_content_type_guess(path.filename().c_str(), bytes.data(),
                                       std::min<std::size_t>(bytes.size(), 4096), &uncertain));
    if (!type) return "application/octet-stream";
    GCharPtr mime(g_content_type_get_mime_type(type.get()));
    return mime ? std::string(mime.get()) : "application/octet-stream";
}

}  // namespace

AssetScope::AssetScope(std::vector<fs::path> allowed, Resolver resolver)
    : allowed_(std::move(allowed)), resolver_(resolver) {}

std::optional<fs::path> AssetScope::resolve(const fs::path& path) const {
    if (!path.is_absolute()) return std::nullopt;
    std::error_code ec;
    fs::path canonical = fs::canonical(path, ec);
    if (ec) return std::nullopt;
    for (const auto& folder : allowed_) {
        // The folder is resolved at each check: it may be made (or be a link) after start.
        fs::path root = fs::canonical(folder, ec);
        if (ec) continue;
        if (contains(root, canonical)) return canonical;
    }
    return std::nullopt;
}

int AssetScope::open(const fs::path& path, int& status) const {
    status = 403;
    if (!path.is_absolute()) return -1;
    if (resolver_ == Resolver::Canonical) return open_canonical(path, status);
    for (const auto& folder : allowed_) {
        std::error_code ec;
        fs::path root = fs::canonical(folder, ec);
        if (ec) continue;
        // The path names the folder as configured or as resolved; the rest is the kernel's.
        auto rest = below(folder, path);
        if (!rest) rest = below(root, path);
        if (!rest) continue;
        Fd dir{::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
        if (dir.fd < 0) continue;
        open_how how{};
        how.flags = kOpenFlags;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        const char* relative = rest->empty() ? "." : rest->c_str();
        long fd = ::syscall(SYS_openat2, dir.fd, relative, &how, sizeof how);
        if (fd >= 0) {
            status = 200;
            return static_cast<int>(fd);
        }
        // No openat2 (ENOSYS, or a filter that forbids it), or a path the kernel will not
        // resolve beneath the folder: a "..", or a link, that leaves it, or an absolute link
        // (which may point back inside), or a ".." it gave up on because something on the
        // machine was renamed meanwhile (EAGAIN). The whole path resolved decides.
        if (errno == ENOSYS || errno == EPERM || errno == EXDEV || errno == ELOOP ||
            errno == EAGAIN)
            return open_canonical(path, status);
        status = status_of_open_error(errno);
        return -1;
    }
    return -1;
}

int AssetScope::open_canonical(const fs::path& path, int& status) const {
    status = 403;
    for (const auto& folder : allowed_) {
        std::error_code ec;
        fs::path root = fs::canonical(folder, ec);
        if (ec) continue;
        if (!below(folder, path) && !below(root, path)) continue;
        fs::path canonical = fs::canonical(path, ec);
        if (ec) {
            status = ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory
                         ? 404
                         : 500;
            return -1;
        }
        if (!contains(root, canonical)) return -1;
        // The last component must not be a link: the path was resolved just before, so a link
        // there now was put in between; the opened file's real path is checked again.
        Fd fd{::open(canonical.c_str(), kOpenFlags | O_NOFOLLOW)};
        if (fd.fd < 0) {
            status = status_of_open_error(errno);
            return -1;
        }
        auto real = real_path(fd.fd);
        if (!real || !contains(root, *real)) return -1;
        status = 200;
        return std::exchange(fd.fd, -1);
    }
    return -1;
}

std::optional<std::string> percent_decode(std::string_view text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size()) return std::nullopt;
            int hi = hex(text[i + 1]);
            int lo = hex(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            c = static_cast<char>(hi * 16 + lo);
            i += 2;
        }
        if (c == '\0') return std::nullopt;
        out.push_back(c);
    }
    return out;
}

FileResponse serve_file(const AssetScope& scope, std::string_view uri_path) {
    std::string_view encoded = uri_path;
    if (!encoded.empty() && encoded.front() == '/') encoded.remove_prefix(1);
    auto decoded = percent_decode(encoded);
    std::string shown = decoded ? *decoded : std::string(encoded);

    FileResponse response;
    Fd fd;
    if (decoded) fd.fd = scope.open(fs::path(*decoded), response.status);
    if (!decoded || response.status == 403) {
        log::logger("desktop::asset_protocol")
            ->error("asset protocol not configured to allow the path: {}", log::escaped(shown));
        return FileResponse{403, {}, {}};
    }
    if (fd.fd < 0) return response;
    auto bytes = read_regular_file(fd.fd, response.status);
    if (!bytes) return response;
    response.content_type = guess_content_type(fs::path(*decoded), *bytes);
    response.bytes = std::move(*bytes);
    return response;
}

}  // namespace desktop
