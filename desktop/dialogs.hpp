// Native dialogs for pages (GTK): open and save file choosers and message boxes. Paths picked in
// an open dialog join the application's PickedPaths, the only paths the file-system plug-in
// reads. Filters match extensions without regard to case, and an open dialog never answers a
// file that its filters do not offer (a name typed into the chooser included).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include "desktop/app.hpp"
#include "desktop/file_access.hpp"

namespace desktop {

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot; "*" offers every file
};

// Reads `filters: [{name, extensions: [text]}]` (null or absent: none). A leading "." of an
// extension is dropped. Throws std::invalid_argument for anything else, or for an extension
// that is empty or holds a glob or path character.
std::vector<FileFilter> parse_filters(const nlohmann::json& filters);

// Whether the file name of `path` ends in one of the filters' extensions, whatever the case;
// true when there is no filter.
bool filters_match(const std::vector<FileFilter>& filters, const std::filesystem::path& path);

// The chooser's glob for an extension: "png" -> "*.[pP][nN][gG]".
std::string extension_glob(std::string_view extension);

namespace plugins {

// "dialog": native dialogs; paths picked in an open dialog are added to `picked`.
Plugin dialog(std::shared_ptr<PickedPaths> picked);

}  // namespace plugins

}  // namespace desktop
