// Commands of recording control: start, control, markers and retakes, and the
// finished or interrupted recording.

#include <filesystem>

#include "bridge/module_documents.h"
#include "capture/arguments/capture_arguments.h"
#include "commands/catalogs.h"
#include "recording/commands/capture_folder_export.h"
#include "recording/commands/control_commands.h"
#include "recording/commands/preflight_commands.h"
#include "recording/commands/recover_recording.h"
#include "recording/commands/result_commands.h"
#include "recording/provider_error.h"
#include "recording/start/start_recording.h"
#include "recording/windows/installed_windows.h"

namespace velmora::commands {

namespace {

using Json = core::json::Json;
using Path = std::filesystem::path;
using S = std::string;
using SessionId = Arg<"sessionId", S>;
namespace rc = recording::commands;
using capture::arguments::CaptureRequest;

// Answers null both when no provider is installed and when the provider has no snapshot, so a page
// can ask at any time without handling an error. Only a failing provider gives one, mapped to a
// command error.
CommandResult<Json> recording_status(const AppStatePtr& state) {
  auto provider = state->recording_provider.installed();
  if (!provider) return Json(nullptr);
  auto snapshot = provider->status();
  if (!snapshot) return std::unexpected(recording::map_recording_error(snapshot.error()));
  // The first `*` opens the expected, the second tests the snapshot inside it; both must hold
  // before the `**` below.
  if (!*snapshot) return Json(nullptr);
  return recording::types::to_json(**snapshot);
}

// Translates the page's capture request into the platform's type.
platform::types::CaptureRequest to_target(const CaptureRequest& request) {
  using platform::types::CaptureKind;
  // Whatever is neither display nor window becomes region, so a kind added to the request type
  // needs its own branch here.
  CaptureKind kind = request.kind.value == capture::arguments::CaptureKind::display  ? CaptureKind::display
                     : request.kind.value == capture::arguments::CaptureKind::window ? CaptureKind::window
                                                                           : CaptureKind::region;
  const auto& r = request.rect_points;
  // Both ids and the rectangle are copied for each kind; nothing is filtered by which of them the
  // kind uses.
  return {kind, request.display_id, request.window_id, {r.x, r.y, r.width, r.height}};
}

// Not a coroutine itself: it converts the arguments and returns the inner awaitable. `request` is
// gone once this call returns, so the platform target is built as a separate value here and
// nothing passed on may refer back to it.
asio::awaitable<CommandResult<Json>> start_recording(AppStatePtr state, asio::any_io_executor blocking,
                                                     CaptureRequest request, RecordingSettingsDocument settings) {
  return recording::start::start_recording(std::move(state), std::move(blocking), to_target(request),
                                              std::move(settings.value));
}

// The window commands run on the main thread, like every window step.
CommandResult<Unit> hide_recording_controls(AppHandle app) {
  using recording::windows::RecordingWindowError;
  // The application state may already be missing, and then there are no windows either. Both cases
  // end in the controls error, since the page asked for something that could not be done.
  auto state = app.state();
  auto windows = state ? recording::windows::recording_windows_of(*state) : nullptr;
  if (!windows) return std::unexpected(recording::windows::to_command_error(RecordingWindowError::controls));
  auto hidden = windows->set_recording_control_visibility(false);
  if (!hidden) return std::unexpected(recording::windows::to_command_error(hidden.error()));
  return Unit{};
}

// Missing state or windows count as no pending request, not as an error, in contrast to
// hide_recording_controls.
CommandResult<std::optional<S>> take_recording_cancel_request(AppHandle app) {
  auto state = app.state();
  auto windows = state ? recording::windows::recording_windows_of(*state) : nullptr;
  if (!windows) return std::optional<S>{};
  return windows->take_recording_cancel_request();
}

// Without a provider there is nothing to recover, so the answer is an empty array and the page can
// list it like any other result. A provider that fails is still reported as an error.
CommandResult<Json> list_recoverable_recordings(const AppStatePtr& state) {
  auto provider = state->recording_provider.installed();
  if (!provider) return Json::array();
  auto candidates = provider->recovery_candidates();
  if (!candidates) return std::unexpected(recording::map_recording_error(candidates.error()));
  return std::move(*candidates);
}

// Every blocking entry that takes a session id names lanes::recording_session; the sync and async
// entries name no lane, nor do the two blocking ones without a session, default_recording_name and
// list_recoverable_recordings. A new blocking command on a session should follow this. Descriptors
// are listed in the order of the function's parameters. For mark_recording, a missing kind counts
// as normal and the label may be left out.
constexpr CommandEntry kEntries[] = {
    command<"cancel_recording", Runs::blocking, rc::cancel_recording, State, SessionId>(lanes::recording_session),
    command<"copy_recording_file", Runs::async, recording::commands::copy_recording_file, App, State, SessionId>(),
    command<"default_recording_name", Runs::blocking, rc::default_recording_name, State>(),
    command<"discard_recording", Runs::blocking, recording::commands::discard_recording_command, App, State,
            SessionId>(lanes::recording_session),
    command<"discard_recoverable_recording", Runs::blocking, rc::discard_recoverable_recording, State, SessionId>(lanes::recording_session),
    command<"ensure_recording_history", Runs::blocking, recording::commands::ensure_recording_history_command, App,
            State, SessionId>(lanes::recording_session),
    command<"export_capture_folder", Runs::blocking, recording::commands::export_capture_folder, State, SessionId,
            Arg<"parentDirectory", Path>>(lanes::recording_session),
    command<"hide_recording_controls", Runs::sync, hide_recording_controls, App>(),
    command<"list_recoverable_recordings", Runs::blocking, list_recoverable_recordings, State>(),
    command<"mark_recording", Runs::blocking, rc::mark_recording, State, SessionId,
            Def<"kind", RecordingMarkerKind, RecordingMarkerKind{RecordingMarkerKind::normal}>, Opt<"label", S>>(lanes::recording_session),
    command<"pause_recording", Runs::blocking, rc::pause_recording, State, SessionId>(lanes::recording_session),
    command<"prepare_recording_retake", Runs::blocking, rc::prepare_recording_retake, State, SessionId>(lanes::recording_session),
    command<"recording_available_bytes", Runs::async, rc::recording_available_bytes, State>(),
    command<"recording_input_devices", Runs::async, rc::recording_input_devices, State>(),
    command<"recording_markers", Runs::blocking, rc::recording_markers, State, SessionId>(lanes::recording_session),
    command<"recording_rejected_ranges", Runs::blocking, rc::recording_rejected_ranges, State, SessionId>(lanes::recording_session),
    command<"recording_status", Runs::sync, recording_status, State>(),
    command<"recover_recording", Runs::async, recording::commands::recover_recording, State, Blocking, SessionId,
            Arg<"destination", Path>>(),
    command<"remove_recording_marker", Runs::blocking, rc::remove_recording_marker, State, SessionId,
            Arg<"markerId", S>>(lanes::recording_session),
    command<"resume_recording", Runs::blocking, rc::resume_recording, State, SessionId>(lanes::recording_session),
    command<"sample_recording_system_audio", Runs::async, rc::sample_recording_system_audio, State,
            Arg<"displayId", S>>(),
    command<"save_recording", Runs::blocking, recording::commands::save_recording, State, SessionId,
            Arg<"destination", Path>>(lanes::recording_session),
    command<"share_recording_file", Runs::async, recording::commands::share_recording_file, App, Window, State,
            SessionId>(),
    command<"start_recording", Runs::async, start_recording, State, Blocking, Arg<"request", CaptureRequest>,
            Arg<"settings", RecordingSettingsDocument>>(),
    command<"stop_recording", Runs::blocking, rc::stop_recording, State, SessionId>(lanes::recording_session),
    command<"take_recording_cancel_request", Runs::sync, take_recording_cancel_request, App>(),
    command<"undo_recording_retake", Runs::blocking, rc::undo_recording_retake, State, SessionId,
            Arg<"rangeId", S>>(lanes::recording_session),
};

}  // namespace

// Points into the static table above, so callers may keep the span.
std::span<const CommandEntry> recording_commands() { return kEntries; }

}  // namespace velmora::commands
