#pragma once
// Copy-on-write cloning of a whole file, with a kernel-side copy where the file
// system cannot share extents (ext4), and a copy through the process where the
// kernel refuses that (between file systems of different kinds).

namespace velmora::core {

// Makes `to` hold exactly the contents of `from`; false when neither a clone
// nor a copy succeeded.
bool clone_or_copy_file(int from, int to);

}  // namespace velmora::core
