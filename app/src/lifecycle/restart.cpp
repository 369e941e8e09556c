/*
 * Decides whether the application may restart now and, if so, asks the desktop shell to do it.
 * Both commands pass the same gate first, which looks at capture start-up, open windows, the
 * recording status and running editor jobs. The permission variant also stores a workflow for the
 * next process between the gate and the request. Everything is read from the shared lifecycle
 * state, and nothing is changed until the gate has passed.
 */
#include "lifecycle/restart.h"

#include "lifecycle/lifecycle_state.h"
#include "lifecycle/pending_workflow.h"

namespace velmora::lifecycle {

using bridge::CommandError;
using bridge::PublicErrorCode;
using bridge::Unit;

namespace {

CommandError refused() {
  return CommandError(PublicErrorCode::recording_busy,
                      "Finish recording or exporting and close capture editors before restarting.", true);
}

bool capture_window_open(lifecycle::LifecycleState& state, shell::DesktopShell* shell) {
  // No shell means no windows to protect, so this check does not refuse.
  if (shell == nullptr) return false;
  for (const std::string& label : shell->window_labels()) {
    if (shell->is_tracked_capture_editor(label)) return true;
    // Windows owned by `capture_warm` carry the same prefix but do not count as an open capture.
    if (label.starts_with("capture-") && !state.capture_warm.owns(label)) return true;
  }
  return false;
}

// Without a shell nothing can restart the process: the request must not be
// answered as done.
std::expected<Unit, CommandError> ask_shell_to_restart(lifecycle::LifecycleState& state) {
  auto shell = state.desktop();
  if (!shell) return std::unexpected(bridge::not_available_yet());
  shell->request_restart();
  return Unit{};
}

}  // namespace

std::expected<void, CommandError> ensure_permission_restart_allowed(lifecycle::LifecycleState& state) {
  // Remembered instead of returned at once, because the status query below must still run and its
  // error takes precedence.
  bool refuse = state.capture_starting.load();
  if (!refuse) {
    auto shell = state.desktop();
    refuse = capture_window_open(state, shell.get());
  }
  auto status = state.recording_provider.status();
  if (!status) return std::unexpected(recording::map_recording_error(status.error()));
  if (refuse) return std::unexpected(refused());
  // The outer result holds the query's error, the inner optional the recording itself. An empty
  // optional means there is none, and a settled one does not block the restart.
  if (*status && !recording::types::is_settled(**status)) return std::unexpected(refused());
  if (state.video_editor.running_jobs.load() != 0) return std::unexpected(refused());
  return {};
}

std::expected<Unit, CommandError> restart_app(lifecycle::LifecycleStatePtr state) {
  if (auto allowed = ensure_permission_restart_allowed(*state); !allowed) return std::unexpected(allowed.error());
  return ask_shell_to_restart(*state);
}

std::expected<Unit, CommandError> request_permission_restart(lifecycle::LifecycleStatePtr state, std::string workflow) {
  if (auto allowed = ensure_permission_restart_allowed(*state); !allowed) return std::unexpected(allowed.error());
  // The word is checked before anything is written, so an unknown workflow leaves the file and the
  // stored value as they were.
  auto word = workflow_from_word(workflow);
  if (!word)
    return std::unexpected(CommandError(PublicErrorCode::internal, "Unknown workflow requested for the permission restart.", true));
  // Tested before saving: otherwise a request that cannot restart would leave a workflow behind
  // for the next ordinary start to resume.
  if (!state->desktop()) return std::unexpected(bridge::not_available_yet());
  // Has to finish before the restart is requested, since the new process learns the workflow only
  // from the file.
  if (auto saved = state->pending_workflow.set(*word); !saved) {
    return std::unexpected(CommandError(
        PublicErrorCode::internal, "The pending workflow could not be saved before restart: " + saved.error().message(),
        true));
  }
  return ask_shell_to_restart(*state);
}

}  // namespace velmora::lifecycle
