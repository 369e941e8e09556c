/*
 * Builds an export's folder out of sight and puts it in place in one step. staging_directory
 * checks the destination and creates a private folder beside it, the caller fills that folder, and
 * finish_folder syncs and renames it. Ownership of the path decides the clean-up: whichever
 * StagingFolder still holds it deletes the folder when destroyed.
 */
#include "editor/versions/staging_folder.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/log.h"
#include "core/unique_fd.h"
#include "editor/commands/export_destination.h"
#include "editor/commands/random_name.h"

namespace velmora::editor::versions {

namespace {

constexpr int kNameAttempts = 64;

// The log keeps the call and errno; the caller gets the same export error whichever call failed.
std::unexpected<CommandError> failed(const char* call, int err) {
  core::log::line("editor_versions_folder_failed", {{"call", call}, {"errno", std::to_string(err)}});
  return std::unexpected(commands::edit_export_error());
}

// Compares whole components, so a name such as "a..b" is allowed.
bool has_parent_step(const std::filesystem::path& path) {
  for (const auto& part : path) {
    if (part == "..") return true;
  }
  return false;
}

void sync_folder(const std::filesystem::path& folder) {
  core::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir) ::fsync(dir.get());
}

}  // namespace

// A moved-from object has an empty path, so only the last owner removes the folder.
StagingFolder::~StagingFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::expected<StagingFolder, CommandError> staging_directory(const std::filesystem::path& destination,
                                                             std::span<const std::filesystem::path> private_folders) {
  const std::string& text = destination.native();
  const std::filesystem::path parent = destination.parent_path();
  const std::string name = destination.filename().native();
  // An embedded NUL would cut the path short in the system calls below, and a trailing slash
  // leaves the name empty.
  if (parent.empty() || !destination.is_absolute() || text.size() > kDestinationPathLimit ||
      text.find('\0') != std::string::npos || has_parent_step(destination) || name.empty() ||
      name.size() > kDestinationNameLimit || name == ".")
    return std::unexpected(commands::edit_export_error());
  struct stat st {};
  if (::lstat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::unexpected(commands::edit_export_error());
  // Only ENOENT proves the place is free. lstat does not follow links, so even a dangling link
  // counts as occupied.
  if (::lstat(destination.c_str(), &st) == 0 || errno != ENOENT) return std::unexpected(commands::edit_export_error());
  if (commands::blocking::is_inside_private_folder(parent, private_folders))
    return std::unexpected(commands::edit_export_error());

  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::filesystem::path candidate = parent / (".velmora-versions-" + commands::random_name_part());
    if (::mkdir(candidate.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return failed("mkdir", errno);
    }
    // mkdir's mode passed through the umask; the folder must end up private.
    if (::chmod(candidate.c_str(), 0700) != 0) {
      // Saved first because rmdir may overwrite errno.
      const int err = errno;
      ::rmdir(candidate.c_str());
      return failed("chmod", err);
    }
    return StagingFolder(std::move(candidate));
  }
  return failed("mkdir", EEXIST);
}

// Takes the folder by value, so every early return destroys it and removes its contents.
std::expected<void, CommandError> finish_folder(StagingFolder staging, const std::filesystem::path& destination) {
  {
    core::UniqueFd dir(::open(staging.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return failed("open", errno);
    if (::fsync(dir.get()) != 0) return failed("fsync", errno);
  }
  if (destination.native().find('\0') != std::string::npos) return std::unexpected(commands::edit_export_error());
  // The destination may have appeared since the first check; this flag makes the test and the move
  // one atomic step.
  if (::renameat2(AT_FDCWD, staging.path().c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) != 0)
    return failed("renameat2", errno);
  // Must follow the rename, so the destructor leaves alone whatever later takes the old name.
  staging.path_.clear();
  sync_folder(destination.parent_path());
  return {};
}

}  // namespace velmora::editor::versions
