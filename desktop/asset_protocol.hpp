// The asset protocol: lets the pages show local files (`<scheme>://localhost/<percent-encoded
// absolute path>`), but only regular files inside the folders of its scope (a FIFO, a device or a
// socket there is opened without waiting and never read). A path is opened beneath the
// scope's folder with every component resolved by the kernel (openat2 with RESOLVE_BENEATH), so
// no "..", link or missing folder between them leaves it; where the kernel has no openat2 the
// whole path is resolved (every link, every "..") and the opened file's real path is checked
// against the folder again. Folders compare component by component, so a sibling that shares a
// name prefix ("/data/app-x" beside "/data/app") is outside.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

class AssetScope {
  public:
    // How a path is resolved: by the kernel beneath the folder (where it has openat2), or by
    // resolving it whole and checking the opened file's real path (the fallback).
    enum class Resolver { Kernel, Canonical };

    AssetScope() = default;
    // Each folder allows itself and every file at any depth below it.
    explicit AssetScope(std::vector<std::filesystem::path> allowed,
                        Resolver resolver = Resolver::Kernel);

    // The canonical path of `path` when it is absolute, exists and lies inside an allowed
    // folder (every link and ".." of it resolved).
    std::optional<std::filesystem::path> resolve(const std::filesystem::path& path) const;

    // Opens `path` for reading when it lies inside an allowed folder, resolved as above, without
    // waiting (O_NONBLOCK: a FIFO or a device is opened at once, not read): a file descriptor
    // (the caller closes it and checks that it is a regular file), or -1 with `status` 403
    // (outside the scope), 404 (no such file, or a socket) or 500.
    int open(const std::filesystem::path& path, int& status) const;

  private:
    int open_canonical(const std::filesystem::path& path, int& status) const;
    std::vector<std::filesystem::path> allowed_;
    Resolver resolver_ = Resolver::Kernel;
};

struct FileResponse {
    int status = 200;  // 200, 403 (outside the scope), 404 (no such regular file), 500 (unreadable)
    std::vector<std::uint8_t> bytes;
    std::string content_type;  // set on 200
};

// Answers one request of the asset protocol; `uri_path` is the URI's path as requested (a "/"
// followed by the percent-encoded file path). A refused path is logged at error level as
// "asset protocol not configured to allow the path: <path>".
FileResponse serve_file(const AssetScope& scope, std::string_view uri_path);

// The percent-decoded form of `text`; nothing for a malformed escape or an encoded NUL.
std::optional<std::string> percent_decode(std::string_view text);

}  // namespace desktop
