// The file-system plug-in's reach: read-only access to exactly the files and folders the user
// picked in an open dialog during this run, compared in canonical form (symlinks and ".."
// resolved), so a sibling, a parent or a link placed later reaches nothing. The set is shared
// by the dialog plug-in, which fills it, and the file-system plug-in, which consults it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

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

}  // namespace desktop
