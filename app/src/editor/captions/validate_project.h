#pragma once
// The check a caption job, a caption export and a versions export apply to the
// web interface's project before using it: it must be the stored project's
// recording, whole source included, and valid for that session.

#include <expected>
#include <string>

#include <asio/awaitable.hpp>

#include "editor/commands/editor_job.h"
#include "editor/commands/stored_project_check.h"

namespace velmora::editor::captions {

// "The recording is not a valid video editing source." for a malformed id, too
// many clips or overlays, another source, or an invalid project; the stored
// project's own loading error when it cannot be loaded. Blocks on files: await
// it on the blocking pool.
asio::awaitable<std::expected<void, commands::CommandError>> validate_project(commands::EditorJobContext& context,
                                                                            std::string session_id,
                                                                            const types::VideoEditProject& project);

}  // namespace velmora::editor::captions
