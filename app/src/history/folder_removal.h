#pragma once
// Removing a folder with everything in it, without ever leaving it: the walk
// goes through descriptors (openat/unlinkat with O_NOFOLLOW), so a symbolic link
// inside is unlinked and never followed, and nothing outside the folder is
// touched. Blocking.

#include <string>

namespace velmora::history::folder_removal {

// Removes `folder` and its content. False on the first failure; what was
// removed before it stays removed. `folder` itself must be a real folder, not a
// link to one.
bool remove_folder_tree(const std::string& folder);

}  // namespace velmora::history::folder_removal
