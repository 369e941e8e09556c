#pragma once
// The hidden folder a versions export collects its files in, beside the
// destination folder it will become: ".velmora-versions-" and six random
// characters, mode 0700. Until it is finished it is removed with everything in
// it when its owner goes, so a failed or cancelled export leaves nothing.
// Finishing moves it to the destination in one rename that refuses to replace
// anything there (renameat2 with RENAME_NOREPLACE; a file system that cannot
// rename exclusively fails the export rather than risk replacing a folder).
//
// Blocking: file-system work throughout.

#include <expected>
#include <filesystem>
#include <span>

#include "editor/commands/export_errors.h"

namespace velmora::editor::versions {

using commands::CommandError;

class StagingFolder {
 public:
  StagingFolder(StagingFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  StagingFolder& operator=(StagingFolder&&) = delete;
  StagingFolder(const StagingFolder&) = delete;
  ~StagingFolder();

  const std::filesystem::path& path() const { return path_; }

 private:
  friend std::expected<StagingFolder, CommandError> staging_directory(const std::filesystem::path&,
                                                                      std::span<const std::filesystem::path>);
  friend std::expected<void, CommandError> finish_folder(StagingFolder, const std::filesystem::path&);
  explicit StagingFolder(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;  // empty once moved into place
};

inline constexpr std::size_t kDestinationPathLimit = 4'096;
inline constexpr std::size_t kDestinationNameLimit = 200;

// Checks the destination (absolute, at most 4,096 bytes, no "..", a last name
// of 1 to 200 bytes, a real parent folder outside `private_folders`, nothing
// there yet) and creates the staging folder in its parent. Failures are the
// export failure.
std::expected<StagingFolder, CommandError> staging_directory(const std::filesystem::path& destination,
                                                             std::span<const std::filesystem::path> private_folders);

// Syncs the folder and moves it to `destination` unless something is there;
// on failure the staging folder is removed with its contents.
std::expected<void, CommandError> finish_folder(StagingFolder staging, const std::filesystem::path& destination);

}  // namespace velmora::editor::versions
