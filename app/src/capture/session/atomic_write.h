#pragma once
// Every screenshot output reaches its file through here: core's atomic
// replacement (a ".tmp" + 6 random characters file beside the target, created
// exclusively with mode 0600, fsynced, renamed over the target, folder fsynced),
// answered in the words a page shows.
//
// After a failure before the rename the target is unchanged and no temporary
// file is left; after an application crash the target holds the old or the
// whole new content. The target ends with mode 0600.

#include <expected>
#include <filesystem>
#include <string_view>

#include "bridge/command_error.h"

namespace velmora::capture::session::blocking {

// "The destination folder is unavailable." for a target without a folder (the
// root, an empty path); "The screenshot could not be saved." for any later step.
std::expected<void, bridge::CommandError> atomic_write(const std::filesystem::path& target, std::string_view bytes);

}  // namespace velmora::capture::session::blocking
