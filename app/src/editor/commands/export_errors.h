#pragma once
// The sentences every editor export answers with: one for any failure, one
// for a cancel that stopped the export before its file was written. The
// underlying provider or store detail is dropped: the page shows only these.

#include "bridge/command_error.h"
#include "platform/bounded_run.h"
#include "editor/session/session_error.h"

namespace velmora::editor::commands {

using velmora::bridge::CommandError;

CommandError edit_export_error();            // "The edited video could not be exported safely."
CommandError edit_export_cancelled_error();  // "The export was cancelled. No file was written."

CommandError map_editor_export_error(platform::VideoEditorProviderError error);
CommandError map_editor_export_session_error(const session::VideoEditSessionError& error);

}  // namespace velmora::editor::commands
