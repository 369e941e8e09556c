#pragma once
// The export of all materials of a finished recording: every track file and the
// share video, copied into a new folder with `capture.json`, which describes
// the recording and gives each file's SHA-256.
//
// The folder is assembled under ".velmora-folder-export-<uuid>.tmp" beside its
// final place and renamed there only when complete and flushed, and the rename
// never replaces anything, so a reader never sees a half-written capture folder
// and no other program's folder is ever replaced. The session folder is only
// read.
//
// Blocking: copies and hashes whole recordings; never on the GTK main thread.

#include <filesystem>
#include <string>
#include <string_view>

#include "bridge/parameters.h"
#include "capture/session/output_naming.h"
#include "recording/commands/capture_file_copy.h"
#include "recording/commands/completed_recording.h"

namespace velmora::recording::commands {

// The capture.json document: schemaVersion, clock (nulls written), tracks and
// deliverables with each `path` the file's name in the folder and its sha256.
// `track_digests` and `deliverable_digests` follow the payload's order.
core::json::Json capture_folder_manifest(const types::RecordedVideoPayload& payload,
                                         std::span<const std::string> track_digests,
                                         std::span<const std::string> deliverable_digests);

namespace blocking {

// Fills `temporary` and moves it to `final_folder`; `parent` is flushed after.
std::expected<void, CaptureExportError> export_capture_folder_atomically(const types::RecordedVideoPayload& payload,
                                                                         const std::filesystem::path& temporary,
                                                                         const std::filesystem::path& final_folder,
                                                                         const std::filesystem::path& parent);

// The export of `payload` into `parent_directory`, named by `pattern` for `when`.
CommandResult<void> export_capture_folder_named(const types::RecordedVideoPayload& payload,
                                                const std::filesystem::path& parent_directory, std::string_view pattern,
                                                const velmora::capture::session::LocalDateTime& when);

}  // namespace blocking

// The command: the user's file-name pattern and the local time name the folder.
CommandResult<void> export_capture_folder(velmora::bridge::AppStatePtr state, std::string session_id,
                                          std::filesystem::path parent_directory);

}  // namespace velmora::recording::commands
