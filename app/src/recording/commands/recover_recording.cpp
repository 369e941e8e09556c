/*
 * Turns an interrupted session into an MP4 at the chosen destination. The order is fixed: check
 * the destination, rebuild the session through the provider, then on the blocking executor copy
 * the file, acknowledge the recovery and file the recording in the history. A failure before the
 * history step ends the task with an error, while the outcome of the history step shows only in
 * the events it sends.
 */
#include "recording/commands/recover_recording.h"
#include "recording/recording_state.h"

#include <asio/co_spawn.hpp>
#include <asio/use_awaitable.hpp>

#include "recording/commands/atomic_copy.h"
#include "recording/commands/recording_history.h"
#include "recording/linux/recording_controls.h"
#include "recording/linux/recording_recovery.h"
#include "recording/provider_error.h"

namespace velmora::recording::commands {

using velmora::bridge::PublicErrorCode;
using velmora::bridge::Unit;

namespace {

// A lost session gets its own code and wording here; the remaining errors share the general
// mapping.
CommandError recovery_error(RecordingProviderError error) {
  if (error == RecordingProviderError::session_unavailable) {
    return CommandError(PublicErrorCode::recording_recovery_available,
                        "The finalized recording segments are no longer available.", true);
  }
  return map_recording_error(error);
}

}  // namespace

asio::awaitable<CommandResult<Unit>> recover_recording(velmora::recording::RecordingStatePtr state,
                                                       asio::any_io_executor blocking, std::string session_id,
                                                       std::filesystem::path destination) {
  // Checked first, so a bad destination is refused before any rebuilding starts.
  if (auto valid = validate_mp4_destination(destination); !valid) co_return std::unexpected(std::move(valid.error()));
  auto provider = state->recording_provider.installed();
  if (!provider) co_return std::unexpected(recovery_error(RecordingProviderError::session_unavailable));

  auto recovered = co_await linux::recover_session(provider, state->helper.path(), blocking, session_id);
  if (!recovered) co_return std::unexpected(recovery_error(recovered.error()));

  // The claim on the session is held until the copy and the acknowledgement
  // are done, so no discard removes the folder under them.
  auto finished = co_await asio::co_spawn(
      blocking,
      [&]() -> asio::awaitable<CommandResult<Unit>> {
        // Copying comes before acknowledging, so a failed copy leaves the session unacknowledged.
        // The lambda borrows the outer locals by reference, which holds because the outer
        // coroutine stays suspended until it finishes.
        if (auto copied = blocking::copy_atomically(recovered->recording, destination); !copied)
          co_return std::unexpected(std::move(copied.error()));
        // A failure here is reported although the copy has already been made, and the history step
        // is skipped.
        if (auto acknowledged = linux::acknowledge_recovery(*provider, session_id); !acknowledged)
          co_return std::unexpected(map_recording_error(acknowledged.error()));
        // Filed like a recording that stopped normally. The copy is made, so a
        // history that cannot file it is announced but fails nothing.
        if (auto loaded = provider->store()->load_completed(session_id); loaded && loaded->manifest.clock)
          (void)archive_completed_recording_history(
              *state, types::RecordedVideoPayload{session_id, *loaded->manifest.clock, loaded->manifest.tracks,
                                                  loaded->manifest.deliverables});
        co_return Unit{};
      },
      asio::use_awaitable);
  co_return finished;
}

}  // namespace velmora::recording::commands
