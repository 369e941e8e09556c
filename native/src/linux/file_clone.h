#pragma once
// Copy-on-write cloning of a whole file, with a kernel-side copy where the file
// system cannot share extents (ext4).

namespace velmora::native::linux_platform {

// Fills the empty file `to` with the contents of `from`; false when neither a
// clone nor a copy succeeded.
bool clone_or_copy_file(int from, int to);

}  // namespace velmora::native::linux_platform
