#include "desktop/asset_protocol.hpp"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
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

// Opens and reads a whole regular file; the final component must not be a link (the path was
// resolved just before, so a link there now was put in between).
std::optional<std::vector<std::uint8_t>> read_regular_file(const fs::path& path, int& status) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        status = (errno == ENOENT || errno == ENOTDIR) ? 404 : 500;
        return std::nullopt;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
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

AssetScope::AssetScope(std::vector<fs::path> allowed) : allowed_(std::move(allowed)) {}

std::optional<fs::path> AssetScope::resolve(const fs::path& path) const {
    if (!path.is_absolute()) return std::nullopt;
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(path, ec);
    if (ec) return std::nullopt;
    for (const auto& folder : allowed_) {
        // The folder is resolved at each check: it may be made (or be a link) after start.
        fs::path root = fs::weakly_canonical(folder, ec);
        if (ec || !root.is_absolute()) continue;
        if (contains(root, canonical)) return canonical;
    }
    return std::nullopt;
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

    std::optional<fs::path> resolved;
    if (decoded) resolved = scope.resolve(fs::path(*decoded));
    if (!resolved) {
        log::logger("desktop::asset_protocol")
            ->error("asset protocol not configured to allow the path: {}", shown);
        return FileResponse{403, {}, {}};
    }
    FileResponse response;
    auto bytes = read_regular_file(*resolved, response.status);
    if (!bytes) return response;
    response.content_type = guess_content_type(*resolved, *bytes);
    response.bytes = std::move(*bytes);
    return response;
}

}  // namespace desktop
