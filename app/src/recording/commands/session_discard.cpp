/*
 * Looks up the installed provider and forwards the session id to the Linux discard; the signature
 * matches SessionDiscard, so discard_recording can take this function as its removal step.
 */
#include "recording/commands/session_discard.h"

#include "recording/linux/recording_controls.h"
#include "recording/recording_state.h"

namespace velmora::recording::commands {

std::expected<void, RecordingProviderError> discard_session(const velmora::recording::RecordingState& state,
                                                            std::string_view session_id) {
  auto provider = state.recording_provider.installed();
  if (!provider) return std::unexpected(RecordingProviderError::session_unavailable);
  return linux::discard_session(*provider, session_id);
}

}  // namespace velmora::recording::commands
