#pragma once
// Copy-on-write cloning of a whole file, with a kernel-side copy where the file
// system cannot share extents (ext4), and a copy through the process where the
// kernel refuses that (between file systems of different kinds).

#include <expected>
#include <string>

namespace velmora::core {

// Makes `to` hold exactly the contents of `from`; false when neither a clone
// nor a copy succeeded.
bool clone_or_copy_file(int from, int to);

// How share_file gave the new name its bytes.
enum class FileSharing { clone, hard_link, copy };

// Gives the new name `to` exactly the bytes of the regular file `from` (never
// a symbolic link), sharing its blocks where the file system can: a
// copy-on-write clone (btrfs, XFS), else a second hard link to the same inode
// (ext4), else a copy. `to` must not exist; it appears whole or not at all, and
// a failure leaves nothing under it or beside it. The errno of the failing step
// on failure (EEXIST when `to` is taken, EINVAL for a source that is not a
// regular file).
//
// A hard link makes both names one file: only for files that nobody changes
// in place, whose writers replace them by renaming a new file over the name
// (extended attributes are shared as well).
std::expected<FileSharing, int> share_file(const std::string& from, const std::string& to);

}  // namespace velmora::core
