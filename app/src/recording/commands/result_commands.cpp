/*
 * Carries out the requests on a finished recording by joining its session id to the layer that
 * does the work. Saving, copying and sharing look up the completed file's path and stop with the
 * lookup's own error if there is none; discarding and archiving hand the id to the history
 * functions.
 */
#include "recording/commands/result_commands.h"
#include "recording/recording_state.h"

#include "core/try.h"
#include "recording/commands/atomic_copy.h"
#include "recording/commands/recording_history.h"
#include "recording/commands/session_discard.h"
#include "shell/shares/shares.h"

namespace velmora::recording::commands {

namespace {

using velmora::bridge::PublicErrorCode;

}  // namespace

CommandResult<void> save_recording(RecordingStatePtr state, std::string session_id, std::filesystem::path destination) {
  VELMORA_TRY_VOID(validate_mp4_destination(destination));
  auto source = completed_recording_path(*state, session_id);
  if (!source) return std::unexpected(std::move(source.error()));
  return blocking::copy_atomically(*source, destination);
}

asio::awaitable<CommandResult<void>> copy_recording_file(AppHandle, RecordingStatePtr state, std::string session_id) {
  auto path = completed_recording_path(*state, session_id);
  if (!path) co_return std::unexpected(std::move(path.error()));
  auto copied = co_await shell::shares::copy_file_path(state->desktop(), *path);
  // The share layer's error is replaced by one fixed, recoverable message, so its detail does not
  // reach the caller.
  if (!copied) {
    co_return std::unexpected(CommandError(PublicErrorCode::output_failed, "The video file could not be copied.", true));
  }
  // The result type is an expected, so even success has to return a value; a bare co_return would
  // not compile.
  co_return CommandResult<void>{};
}

asio::awaitable<CommandResult<void>> share_recording_file(AppHandle, CallingWindow window, RecordingStatePtr state,
                                                          std::string session_id) {
  auto path = completed_recording_path(*state, session_id);
  if (!path) co_return std::unexpected(std::move(path.error()));
  auto shared = co_await shell::shares::share_path(state->desktop(), window.label, *path);
  if (!shared) {
    co_return std::unexpected(
        CommandError(PublicErrorCode::output_failed, "The system share picker could not share the video.", true));
  }
  co_return CommandResult<void>{};
}

CommandResult<void> discard_recording_command(AppHandle, RecordingStatePtr state, std::string session_id) {
  // Passes discard_session in as the step that removes the session, so discard_recording itself
  // does not need to reach for the provider.
  return discard_recording(*state, session_id, discard_session);
}

CommandResult<void> ensure_recording_history_command(AppHandle, RecordingStatePtr state, std::string session_id) {
  return ensure_recording_history(*state, session_id);
}

}  // namespace velmora::recording::commands
