// The asset protocol: lets the pages show local files (`<scheme>://localhost/<percent-encoded
// absolute path>`), but only files inside the folders of its scope. Paths are compared in
// canonical form (".." and symlinks resolved) and component by component, so neither a link
// nor a sibling folder that shares a name prefix ("/data/app-x" beside "/data/app") escapes.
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
    AssetScope() = default;
    // Each folder allows itself and every file at any depth below it.
    explicit AssetScope(std::vector<std::filesystem::path> allowed);

    // The canonical path of `path` when it is absolute and lies inside an allowed folder.
    std::optional<std::filesystem::path> resolve(const std::filesystem::path& path) const;

  private:
    std::vector<std::filesystem::path> allowed_;
};

struct FileResponse {
    int status = 200;  // 200, 403 (outside the scope), 404 (no such file), 500 (unreadable)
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
