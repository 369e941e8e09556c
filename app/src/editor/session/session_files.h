#pragma once
// The file-system calls of the edit session store, each wrapped once: retried
// on EINTR, failures carried as Io with errno and logged as one line.

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "editor/session/session_error.h"

namespace velmora::editor::session::files {

enum class Follow { links, no_links };

// The entry's status; ENOENT is Missing, any other failure Io.
SessionResult<struct stat> look_up(const std::filesystem::path& path, Follow follow);

// The whole regular file at `path` (not following a link), at most `limit`
// bytes: a file that grew past the limit since it was looked up is TooLarge.
SessionResult<std::string> read_file(const std::filesystem::path& path, std::size_t limit);

// Replaces `target` with `bytes` so that readers see the old or the new
// document, never a part:
//  - `temp` (in the target's folder) is created exclusively, mode 0600, never
//    through a link; a leftover regular file there is removed first;
//  - the bytes are written and fsync'ed, then renamed over the target, then the
//    folder is fsync'ed so the rename itself survives a power loss.
// After an app crash the target holds one whole document. A failure before the
// rename leaves the old target and removes the temp file; a failure syncing the
// folder is reported although the target already holds the new bytes.
SessionResult<void> write_atomic_project(const std::filesystem::path& temp, const std::filesystem::path& target,
                                         const std::filesystem::path& folder, std::string_view bytes);

SessionResult<void> make_folder(const std::filesystem::path& path);

}  // namespace velmora::editor::session::files
