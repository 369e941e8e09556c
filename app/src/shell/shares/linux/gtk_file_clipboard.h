#pragma once
// A file reference on the desktop clipboard, served by this process while it
// owns the selection: `text/uri-list` for most applications and
// `x-special/gnome-copied-files` (a copy, not a cut) for file managers.
// Main thread only.

#include <string>

namespace velmora::shell::shares::linux_platform {

// False when the path has no file URI or the clipboard refuses the targets.
bool copy_file_reference(const std::string& path);

}  // namespace velmora::shell::shares::linux_platform
