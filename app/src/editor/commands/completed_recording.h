#pragma once
// The completed recording behind an editor command: every editor command starts
// by finding it, and only a session that finished cleanly may be edited.

#include <expected>
#include <filesystem>
#include <string_view>

#include "editor/commands/editor_errors.h"
#include "recording/session/manifest.h"
#include "recording/session/session_store.h"

namespace velmora::editor::commands {

struct CompletedRecording {
  recording::session::RecordingSessionPaths paths;
  recording::session::RecordingManifest manifest;
};

namespace blocking {

// The session's paths and manifest when its folder is a real folder, its
// manifest is completed and valid for it, and its share video (and camera
// video, when recorded) is a finished MP4. Reads only; refusals are "Only a
// completed local recording can be edited."
std::expected<CompletedRecording, CommandError> load_completed(const recording::session::RecordingSessionStore& store,
                                                               std::string_view session_id);

}  // namespace blocking
}  // namespace velmora::editor::commands
