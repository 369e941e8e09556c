#pragma once
// The failures every editor command shares, in the one form the web interface
// reads. The underlying store or helper detail is dropped on purpose: pages
// show these fixed sentences, and nothing about the user's files is logged.

#include "bridge/command_error.h"
#include "editor/session/session_error.h"

namespace velmora::editor::commands {

using velmora::bridge::CommandError;

CommandError not_a_completed_recording();   // "Only a completed local recording can be edited."
CommandError project_of_another_session();  // "The video edit project does not belong to this recording."
CommandError project_invalid();             // "The video edit project is invalid or out of date."
CommandError invalid_rejected_footage();
CommandError all_footage_rejected();
CommandError invalid_editing_source();      // "The recording is not a valid video editing source."

CommandError map_editor_session_error(const session::VideoEditSessionError& error);

}  // namespace velmora::editor::commands
