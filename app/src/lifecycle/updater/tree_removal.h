#pragma once
// Deleting a folder and everything below it through directory handles.
//
// Every step is relative to the handle of the folder it is in, opened without
// following links, so a link put in place of a folder while the walk runs is
// removed as the link it is, and nothing outside the tree is ever reached, as a
// walk by path names could be led.
//
// Threads: blocking; call on a worker thread.

#include <string>

namespace velmora::lifecycle::updater::blocking {

// Removes the folder `name` in the folder `parent_fd` with its content; a link
// or file found under that name is unlinked instead. False (and as much as
// could be removed gone) when any entry could not be removed.
bool remove_tree_at(int parent_fd, const std::string& name);

}  // namespace velmora::lifecycle::updater::blocking
