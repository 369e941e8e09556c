#pragma once
// Where an editor export may write the file the user chose. The destination is
// an outside path from the page, so it is checked before anything is rendered:
// absolute, no step back, the export's extension, an existing folder, and at
// most a regular file to replace (never a link or a folder).
//
// The application's own data and cache folders are refused as well, wherever
// the path points once links are followed: an export there could replace a
// recording, a camera take or a narration cache with the edited video.
//
// Blocking: the checks probe the file system.

#include <expected>
#include <filesystem>
#include <span>

#include "editor/commands/export_errors.h"

namespace velmora::editor::commands::blocking {

// Any failure is the export failure.
std::expected<void, CommandError> validate_video_destination(const std::filesystem::path& destination,
                                                             std::span<const std::filesystem::path> private_folders);
// The same for a GIF, which also refuses "." steps.
std::expected<void, CommandError> validate_gif_destination(const std::filesystem::path& destination,
                                                           std::span<const std::filesystem::path> private_folders);

// Whether `folder` (an existing folder) lies inside one of `private_folders`,
// both compared after links are resolved.
bool is_inside_private_folder(const std::filesystem::path& folder,
                              std::span<const std::filesystem::path> private_folders);

}  // namespace velmora::editor::commands::blocking
