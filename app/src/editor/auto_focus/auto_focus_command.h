#pragma once
// generate_video_auto_focus: automatic zooms for the project the web interface
// holds. The result goes back to the page, which applies it as an edit of its
// own; nothing is stored here.

#include <expected>
#include <string>

#include <asio/awaitable.hpp>

#include "editor/commands/editor_job.h"

namespace velmora::editor::auto_focus {

// "The focus request is invalid."
commands::CommandError focus_request_invalid();

// Refuses a malformed id, an oversized project, a project for another source
// or an invalid one; loads the stored project and the recorded events (their
// errors pass unchanged), runs `generate` and checks its result. Blocks on
// files: await it on the blocking pool.
asio::awaitable<std::expected<types::VideoEditProject, commands::CommandError>> generate_video_auto_focus(
    commands::EditorJobContext& context, std::string session_id, types::VideoEditProject project, double scale,
    bool follow_cursor);

}  // namespace velmora::editor::auto_focus
