#pragma once
// Copying a finished render (MP4 or GIF) to the place the user chose, so that
// the destination never shows a partial file.
//
// The copy goes to ".tmp" + six random characters in the destination's folder
// (created exclusively, mode 0600, which the exported file keeps), streamed
// through an 8 KiB buffer, counted against the render's size, synced and then
// renamed over the destination; an existing regular file there is replaced in
// that one rename. After an application crash the destination holds its old
// content or the whole new file; a crash before the rename may leave the
// hidden temporary file. The folder is synced last so the rename survives a
// power loss on honest storage; a failure of that last step is not reported,
// because the file itself is complete by then.
//
// Blocking: run it on the blocking pool.

#include <expected>
#include <filesystem>

#include "editor/commands/export_errors.h"

namespace velmora::editor::commands::blocking {

// Any failure is the export failure; the temporary file never outlives it.
std::expected<void, CommandError> copy_render_atomically(const std::filesystem::path& render,
                                                         const std::filesystem::path& destination);

}  // namespace velmora::editor::commands::blocking
