#pragma once
// Replacing the install root (the folder that holds velmora and velmora-native)
// with the content of a verified .tar.gz archive.
//
// The archive is unpacked into a 0700 sibling ".velmora-update-XXXXXX", every
// file and folder synced, and the two folders are swapped in one
// renameat2(RENAME_EXCHANGE) before the parent is synced. Until the swap the
// install root is never touched; a failure before it leaves no staging folder.
// After it the old tree sits under the staging name until the next start
// removes it (the running process still executes from it).
//
// Only an install root the application owns is replaced (install_ownership.h).
//
// Accepted: regular files and folders only, relative paths without "..", no
// entry twice, at most 10,000 entries and 2 GiB of content, velmora,
// velmora-native, every velmora-native-<family> program the install holds and
// the install marker as regular files at the top. Modes become 0755 (folders
// and files with any execute bit) or 0644.
//
// Threads: blocking; call on a worker thread.

#include <cstdint>
#include <expected>
#include <filesystem>

namespace velmora::lifecycle::updater::blocking {

enum class InstallError {
  archive,   // the archive is not an acceptable .tar.gz
  staging,   // the staging folder could not be made or filled
  swap,      // the folders could not be exchanged
  not_owned, // the install root is no folder of ours, or the process runs as root
};

inline constexpr std::size_t kMaxArchiveEntries = 10'000;
inline constexpr std::uint64_t kMaxUnpackedBytes = 2ull << 30;
inline constexpr std::string_view kStagingPrefix = ".velmora-update-";

// `archive_fd` is read from its start.
std::expected<void, InstallError> install_archive(int archive_fd, const std::filesystem::path& install_root);

// Removes the trees earlier installations left beside the install root, when
// the install root is one the application owns; each through directory handles.
void remove_old_trees(const std::filesystem::path& install_root);

}  // namespace velmora::lifecycle::updater::blocking
