// Commands of recording control: start, control, markers and retakes, and the
// finished or interrupted recording.

#include <filesystem>

#include "commands/capture_arguments.h"
#include "commands/catalogs.h"
#include "commands/module_documents.h"
#include "recording/commands/capture_folder_export.h"
#include "recording/commands/result_commands.h"
#include "recording/provider_error.h"

namespace velmora::commands {

namespace {

using Json = core::json::Json;
using Path = std::filesystem::path;
using S = std::string;
using SessionId = Arg<"sessionId", S>;

CommandResult<Json> recording_status(const AppStatePtr& state) {
  auto provider = state->recording_provider.installed();
  if (!provider) return Json(nullptr);
  auto snapshot = provider->status();
  if (!snapshot) return std::unexpected(recording::map_recording_error(snapshot.error()));
  if (!*snapshot) return Json(nullptr);
  return recording::types::to_json(**snapshot);
}

CommandResult<Json> list_recoverable_recordings(const AppStatePtr& state) {
  auto provider = state->recording_provider.installed();
  if (!provider) return Json::array();
  auto candidates = provider->recovery_candidates();
  if (!candidates) return std::unexpected(recording::map_recording_error(candidates.error()));
  return std::move(*candidates);
}

constexpr CommandEntry kEntries[] = {
    command<"cancel_recording", Runs::sync, pending<Json>, State, SessionId>(),
    command<"copy_recording_file", Runs::async, recording::commands::copy_recording_file, App, State, SessionId>(),
    command<"default_recording_name", Runs::sync, pending<S>, State>(),
    command<"discard_recording", Runs::sync_offloaded, recording::commands::discard_recording_command, App, State,
            SessionId>(),
    command<"discard_recoverable_recording", Runs::sync_offloaded, pending<Unit>, State, SessionId>(),
    command<"ensure_recording_history", Runs::sync_offloaded, recording::commands::ensure_recording_history_command, App,
            State, SessionId>(),
    command<"export_capture_folder", Runs::sync_offloaded, recording::commands::export_capture_folder, State, SessionId,
            Arg<"parentDirectory", Path>>(),
    command<"hide_recording_controls", Runs::sync, pending<Unit>, App>(),
    command<"list_recoverable_recordings", Runs::sync_offloaded, list_recoverable_recordings, State>(),
    command<"mark_recording", Runs::sync, pending<Json>, State, SessionId,
            Def<"kind", RecordingMarkerKind, RecordingMarkerKind{RecordingMarkerKind::normal}>, Opt<"label", S>>(),
    command<"pause_recording", Runs::sync, pending<Json>, State, SessionId>(),
    command<"prepare_recording_retake", Runs::sync, pending<Json>, State, SessionId>(),
    command<"recording_available_bytes", Runs::async, pending<std::uint64_t>, State>(),
    command<"recording_input_devices", Runs::async, pending<Json>, State>(),
    command<"recording_markers", Runs::sync, pending<Json>, State, SessionId>(),
    command<"recording_rejected_ranges", Runs::sync, pending<Json>, State, SessionId>(),
    command<"recording_status", Runs::sync, recording_status, State>(),
    command<"recover_recording", Runs::async, pending<Unit>, State, SessionId, Arg<"destination", Path>>(),
    command<"remove_recording_marker", Runs::sync, pending<Unit>, State, SessionId, Arg<"markerId", S>>(),
    command<"resume_recording", Runs::sync, pending<Json>, State, SessionId>(),
    command<"sample_recording_system_audio", Runs::async, pending<Json>, State, Arg<"displayId", S>>(),
    command<"save_recording", Runs::sync_offloaded, recording::commands::save_recording, State, SessionId,
            Arg<"destination", Path>>(),
    command<"share_recording_file", Runs::async, recording::commands::share_recording_file, App, Window, State,
            SessionId>(),
    command<"start_recording", Runs::async, pending<Json>, App, State, Arg<"request", CaptureRequest>,
            Arg<"settings", RecordingSettingsDocument>>(),
    command<"stop_recording", Runs::sync, pending<Json>, State, SessionId>(),
    command<"take_recording_cancel_request", Runs::sync, pending<std::optional<S>>, App>(),
    command<"undo_recording_retake", Runs::sync, pending<Json>, State, SessionId, Arg<"rangeId", S>>(),
};

}  // namespace

std::span<const CommandEntry> recording_commands() { return kEntries; }

}  // namespace velmora::commands
