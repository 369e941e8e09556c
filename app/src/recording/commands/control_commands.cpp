/*
 * Passes the page's recording commands to the installed provider and turns its outcomes into JSON,
 * a unit or a mapped command error. Commands from the page name their session and share the
 * helpers for finding the provider and encoding its answer. The entry for callers without a
 * session identifier asks the provider for the live one and keeps the provider's own error type.
 */
#include "recording/commands/control_commands.h"

#include "bridge/resource_sample.h"
#include "recording/linux/recording_controls.h"
#include "recording/provider_error.h"
#include "recording/recording_state.h"

namespace velmora::recording::commands {

using core::json::Json;
using protocol::RecordingControlAction;
using types::RecordingPhase;

namespace {

using Provider = std::shared_ptr<linux::LinuxRecordingProvider>;

// The installed provider; without one no recording session exists.
CommandResult<Provider> provider_of(const RecordingStatePtr& state) {
  // The caller receives a shared pointer of its own, which keeps the provider alive until the
  // operation returns.
  if (auto provider = state->recording_provider.installed()) return provider;
  return std::unexpected(map_recording_error(RecordingProviderError::session_unavailable));
}

// The provider's answer as the page reads it.
template <class T, class Write>
CommandResult<Json> answer(linux::ProviderResult<T>&& outcome, Write write) {
  // `write` runs only on success, so the encoders passed in never have to deal with an error.
  if (!outcome) return std::unexpected(map_recording_error(outcome.error()));
  return write(*outcome);
}

// A separate form for operations without a value: there is nothing to encode, so success becomes
// an empty Unit.
CommandResult<Unit> answer_unit(linux::ProviderResult<void>&& outcome) {
  if (!outcome) return std::unexpected(map_recording_error(outcome.error()));
  return Unit{};
}

// Gives the list encoding one name per element type, so that it can be passed to `answer` as a
// plain function where a lambda would otherwise be needed.
template <class T>
Json list_json(const std::vector<T>& list) {
  return types::to_json(list);
}

// Shared path of the four session controls. `entered` is the phase that belongs to the action,
// such as pausing for pause, and the two must be chosen as a pair because nothing here checks that
// they match.
CommandResult<Json> send(const RecordingStatePtr& state, const std::string& session_id, RecordingControlAction action,
                         RecordingPhase entered) {
  auto provider = provider_of(state);
  if (!provider) return std::unexpected(provider.error());
  return answer((*provider)->send(session_id, action, entered),
                [](const types::RecordingSnapshot& s) { return types::to_json(s); });
}

}  // namespace

CommandResult<Json> pause_recording(RecordingStatePtr state, std::string session_id) {
  return send(state, session_id, RecordingControlAction::pause, RecordingPhase::pausing);
}

CommandResult<Json> resume_recording(RecordingStatePtr state, std::string session_id) {
  return send(state, session_id, RecordingControlAction::resume, RecordingPhase::resuming);
}

CommandResult<Json> cancel_recording(RecordingStatePtr state, std::string session_id) {
  return send(state, session_id, RecordingControlAction::cancel, RecordingPhase::cancelling);
}

CommandResult<Json> stop_recording(RecordingStatePtr state, std::string session_id) {
  // The sample is taken only when the stop was accepted, and its outcome is discarded, so a failed
  // measurement cannot turn a successful stop into an error.
  auto stopped = send(state, session_id, RecordingControlAction::stop, RecordingPhase::stopping);
  if (stopped)
    (void)bridge::blocking::record_current_process_resource(state->metrics,
                                                             velmora::bridge::MetricOperation::recording_resource_sample);
  return stopped;
}

std::expected<types::RecordingSnapshot, RecordingProviderError> control_live_recording(const RecordingStatePtr& state,
                                                                                      RecordingControlAction action,
                                                                                      RecordingPhase entered) {
  // A missing provider and a provider without a live session both answer session_unavailable, so
  // callers need not tell them apart. The error is left unmapped, unlike in the page's commands.
  auto provider = state->recording_provider.installed();
  if (!provider) return std::unexpected(RecordingProviderError::session_unavailable);
  // The identifier is read once and handed to send, so the control names that session even if the
  // live one changes in between.
  const std::optional<std::string> session = provider->live_session();
  if (!session) return std::unexpected(RecordingProviderError::session_unavailable);
  return provider->send(*session, action, entered);
}

CommandResult<Json> mark_recording(RecordingStatePtr state, std::string session_id,
                                   velmora::bridge::RecordingMarkerKind kind, std::optional<std::string> label) {
  auto provider = provider_of(state);
  if (!provider) return std::unexpected(provider.error());
  // The cast carries the number over unchanged, so both enumerations must give the same value to
  // the same marker kind; reordering one of them would silently store a different kind.
  const auto marker_kind = static_cast<types::RecordingMarkerKind>(kind.value);
  // `announce_to` hands the operation a way to announce through the recording state, alongside the
  // answer returned to this caller. The retake commands below pass it in the same way.
  return answer(linux::mark(**provider, linux::announce_to(state), session_id, marker_kind, std::move(label)),
                [](const types::RecordingMarker& m) { return types::to_json(m); });
}

CommandResult<Json> recording_markers(RecordingStatePtr state, std::string session_id) {
  auto provider = provider_of(state);
  if (!provider) return std::unexpected(provider.error());
  // The whole list is encoded in the order the provider returns it; no sorting or filtering
  // happens here.
  return answer(linux::markers(**provider, session_id), list_json<types::RecordingMarker>);
}

CommandResult<Unit> remove_recording_marker(RecordingStatePtr state, std::string session_id, std::string marker_id) {
  auto provider = provider_of(state);
  if (!provider) return std::unexpected(provider.error());
  return answer_unit(linux::remove_marker(**provider, session_id, marker_id));
}

CommandResult<Json> recording_rejected_ranges(RecordingStatePtr state, std::string session_id) {
  auto provider = provider_of(state);
  if (!provider) return std::unexpected(provider.error());
  return answer(linux::rejected_ranges(**provider, session_id), list_json<types::RecordingRejectedRange>);
}

CommandResult<Json> prepare_recording_retake(RecordingStatePtr state, std::string session_id) {
  auto provider = provider_of(state);
  if (!provider) return std::unexpected(provider.error());
  // Answers with the rejected range itself, while undoing a retake answers with a full snapshot,
  // so the page must read the two replies differently.
  return answer(linux::prepare_retake(**provider, linux::announce_to(state), session_id),
                [](const types::RecordingRejectedRange& r) { return types::to_json(r); });
}

CommandResult<Json> undo_recording_retake(RecordingStatePtr state, std::string session_id, std::string range_id) {
  auto provider = provider_of(state);
  if (!provider) return std::unexpected(provider.error());
  // Needs both identifiers: the session and the range to restore within it. An error from the
  // provider is mapped like the others.
  return answer(linux::undo_retake(**provider, linux::announce_to(state), session_id, range_id),
                [](const types::RecordingSnapshot& s) { return types::to_json(s); });
}

CommandResult<Unit> discard_recoverable_recording(RecordingStatePtr state, std::string session_id) {
  auto provider = provider_of(state);
  if (!provider) return std::unexpected(provider.error());
  // Goes through the installed provider even though it concerns a recoverable recording, so
  // without a provider it answers session_unavailable and discards nothing.
  return answer_unit(linux::discard_recoverable(**provider, session_id));
}

}  // namespace velmora::recording::commands
