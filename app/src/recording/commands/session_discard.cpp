#include "recording/commands/session_discard.h"

namespace velmora::recording::commands {

// Stand-in until the provider's discard lands: no finished recording can be
// discarded through the provider yet, so a discard answers as for a session
// that is no longer available, and the caller's history fallback still removes
// the rows of a recording whose media is gone.
std::expected<void, RecordingProviderError> discard_session(const velmora::commands::AppState&, std::string_view) {
  return std::unexpected(RecordingProviderError::session_unavailable);
}

}  // namespace velmora::recording::commands
