#pragma once
// File operations of the settings store, each one system call wrapped once with
// EINTR retried and the failing call logged.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::settings::file {

struct FileFailure {
  std::string_view call;  // the system call that failed, for the log
  int error = 0;          // its errno
};

template <class T = void>
using FileResult = std::expected<T, FileFailure>;

// Creates `folder` and its missing parents with mode 0700; an existing folder
// is fine, anything else in its place is not.
FileResult<> create_folders(const std::filesystem::path& folder);

// The whole content of a regular file, or nullopt when nothing has that name.
FileResult<std::optional<std::string>> read_file(const std::filesystem::path& path);

// Replaces `target` by `bytes` through `<target>.tmp`, created exclusively
// (mode 0600, never through a symbolic link; a stale one is removed first),
// synced, renamed over the target, then the folder synced.
//
// After a crash at any point the target holds either its old bytes or all of
// the new ones, never a mix. After a power loss the file system's journal
// decides; syncing the folder is what makes the rename itself durable, so a
// reported success is not undone by a power cut. On failure the target is
// untouched unless the rename already happened (a failed folder sync).
FileResult<> write_atomically(const std::filesystem::path& target, std::string_view bytes);

// Moves `from` to `to`, removing an older `to` first.
FileResult<> replace_by_rename(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes a file; a missing file counts as removed.
FileResult<> remove_file(const std::filesystem::path& path);

}  // namespace velmora::settings::file
