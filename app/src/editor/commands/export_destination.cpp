/*
 * Decides whether an export may be written to a path the page supplied. The MP4 and GIF entry
 * points share one validate, which checks the path's form first, then the folder and any existing
 * file on disk, and last whether the folder lies within a private one. Nothing is created or
 * changed, and every refusal is the same export error.
 */
#include "editor/commands/export_destination.h"
#include "editor/types/file_path.h"

#include <sys/stat.h>

#include <string_view>
#include <system_error>

namespace velmora::editor::commands::blocking {

namespace {

bool has_step(const std::filesystem::path& path, bool refuse_dot) {
  for (const auto& part : path) {
    if (part == ".." || (refuse_dot && part == ".")) return true;
  }
  return false;
}

// Compares whole path parts, not characters, so "/data/app-old" is not taken to be inside
// "/data/app". A folder counts as inside itself.
bool starts_with_folder(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

std::expected<void, CommandError> validate(const std::filesystem::path& destination, std::string_view extension,
                                           bool refuse_dot, std::span<const std::filesystem::path> private_folders) {
  const std::filesystem::path folder = destination.parent_path();
  // A NUL inside the page's text would cut the path short at every system call.
  if (folder.empty() || !destination.is_absolute() || destination.native().find('\0') != std::string::npos ||
      has_step(destination, refuse_dot) ||
      destination.stem().empty() || !types::has_extension(destination, extension))
    return std::unexpected(edit_export_error());
  struct stat st {};
  // The parent may be reached through a link, but the lstat below looks at the destination itself,
  // so an existing link there is refused. A destination that does not exist yet is fine; any other
  // lstat error is not.
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::unexpected(edit_export_error());
  if (::lstat(destination.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return std::unexpected(edit_export_error());
  } else if (errno != ENOENT) {
    return std::unexpected(edit_export_error());
  }
  if (is_inside_private_folder(folder, private_folders)) return std::unexpected(edit_export_error());
  return {};
}

}  // namespace

bool is_inside_private_folder(const std::filesystem::path& folder,
                              std::span<const std::filesystem::path> private_folders) {
  std::error_code ec;
  // canonical resolves links and dots, so a link that leads into a private folder is recognised by
  // where it ends up.
  const std::filesystem::path resolved = std::filesystem::canonical(folder, ec);
  // A folder that cannot be resolved cannot be shown to be outside.
  if (ec) return true;
  for (const auto& root : private_folders) {
    // An empty path has no parts to compare, and starts_with_folder would find every folder inside
    // it.
    if (root.empty()) continue;
    // The weak form is used because a private folder need not exist yet. If it still cannot be
    // resolved, the answer is again "inside".
    const std::filesystem::path resolved_root = std::filesystem::weakly_canonical(root, ec);
    if (ec) return true;
    if (starts_with_folder(resolved, resolved_root)) return true;
  }
  return false;
}

std::expected<void, CommandError> validate_video_destination(const std::filesystem::path& destination,
                                                             std::span<const std::filesystem::path> private_folders) {
  // A "." step is tolerated for MP4 but refused for GIF, so "/a/./b.mp4" passes the step check and
  // "/a/./b.gif" does not.
  return validate(destination, "mp4", false, private_folders);
}

std::expected<void, CommandError> validate_gif_destination(const std::filesystem::path& destination,
                                                           std::span<const std::filesystem::path> private_folders) {
  return validate(destination, "gif", true, private_folders);
}

}  // namespace velmora::editor::commands::blocking
