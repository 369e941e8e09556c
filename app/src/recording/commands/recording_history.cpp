/*
 * Keeps the local history in step with recordings that are finished or thrown away. Archiving
 * records the payload through the history library and tells the desktop shell how it went; the
 * ensure call first loads the completed result by session id and then takes the same path.
 * Discarding runs the passed-in discard first and touches the rows only once that succeeded or the
 * media is known to be missing.
 */
#include "recording/commands/recording_history.h"

#include "history/commands.h"
#include "recording/recording_state.h"

namespace velmora::recording::commands {

namespace {

using velmora::bridge::PublicErrorCode;

CommandError history_unavailable() {
  return CommandError(PublicErrorCode::internal, "Local history is temporarily unavailable.", true);
}

// Without a desktop shell the event is dropped and the caller goes on.
void emit(const velmora::recording::RecordingState& state, const std::string& event, const core::json::Json& payload) {
  if (auto shell = state.desktop()) shell->emit(event, payload);
}

// The share video and the first screen track's size, or none when the payload
// cannot be filed.
struct HistoryEntry {
  std::string media_path;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
std::optional<HistoryEntry> history_entry(const types::RecordedVideoPayload& payload) {
  if (payload.deliverables.empty()) return std::nullopt;
  for (const auto& track : payload.tracks) {
    if (track.kind != types::CaptureTrackKind::screen_video) continue;
    // The first screen track decides alone: if it lacks a width or height, a later screen track
    // with both is not tried.
    if (!track.width_pixels || !track.height_pixels) return std::nullopt;
    return HistoryEntry{payload.deliverables.front().path, *track.width_pixels, *track.height_pixels};
  }
  return std::nullopt;
}

}  // namespace

CommandResult<void> archive_completed_recording_history(const velmora::recording::RecordingState& state,
                                                        const types::RecordedVideoPayload& payload) {
  auto library = state.history.get();
  auto entry = history_entry(payload);
  // An absent library, an unusable payload and a failed write all end in the same failure events;
  // the order of the && terms keeps either empty value from being dereferenced.
  bool recorded = library && entry &&
                  library->record_recording(entry->media_path, payload.clock.program_duration_ms, entry->width,
                                            entry->height, payload.session_id);
  if (recorded) {
    state.emit_history_updated();
    return {};
  }
  emit(state, "history-write-failed", nullptr);
  emit(state, "recording-history-write-failed", core::json::Json(payload.session_id));
  return std::unexpected(
      CommandError(PublicErrorCode::output_failed, "The completed recording could not be saved to local history.", true));
}

CommandResult<void> ensure_recording_history(const velmora::recording::RecordingState& state, std::string_view session_id) {
  auto payload = completed_recording_result(state, session_id);
  if (!payload) return std::unexpected(std::move(payload.error()));
  return archive_completed_recording_history(state, *payload);
}

CommandResult<void> discard_recording(const velmora::recording::RecordingState& state, std::string_view session_id,
                                      const SessionDiscard& discard) {
  auto library = state.history.get();
  auto discarded = discard(state, session_id);
  if (!discarded) {
    RecordingProviderError error = discarded.error();
    // Only these two errors lead on to the missing-media check; any other one returns with the
    // rows untouched.
    if (error != RecordingProviderError::session_unavailable && error != RecordingProviderError::persistence) {
      return std::unexpected(map_recording_error(error));
    }
    if (!library) return std::unexpected(history_unavailable());
    auto missing = library->recording_session_media_is_missing(session_id);
    if (!missing) return std::unexpected(history::commands::from_service_error(missing.error()));
    // Media that is still present keeps its rows, and the caller gets the provider's original
    // error.
    if (!*missing) return std::unexpected(map_recording_error(error));
  }
  // Without a library a database error fills `removed`, so one check covers both cases; the return
  // below swaps it for the unavailable message. A discard that succeeded is not undone by a
  // failure here.
  auto removed = library ? library->delete_recording_session_metadata(session_id)
                         : history::service::Result<std::uint64_t>(std::unexpected(
                               history::service::HistoryServiceError::of(history::service::HistoryServiceErrorKind::database)));
  if (!removed) {
    emit(state, "history-write-failed", nullptr);
    return std::unexpected(library ? history::commands::from_service_error(removed.error()) : history_unavailable());
  }
  // Deleting zero rows counts as success and sends no event.
  if (*removed > 0) state.emit_history_updated();
  return {};
}

}  // namespace velmora::recording::commands
