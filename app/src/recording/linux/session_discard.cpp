// Removing recording session folders, and the end of a recovery. The folder
// work runs without the runtime lock; the lock is taken only to check the
// active recording before and to uninstall it after.

#include "recording/linux/recording_controls.h"
#include "recording/linux/recovery_claims.h"

namespace velmora::recording::linux {

using E = RecordingProviderError;

namespace {

// Uninstalls the active recording when it is `session_id`.
void uninstall(LinuxRecordingProvider& provider, std::string_view session_id) {
  provider.locked([&](RecordingRuntime& runtime) {
    if (runtime.session(session_id)) runtime.active.reset();
    return true;
  });
}

}  // namespace

ProviderResult<void> discard_session(LinuxRecordingProvider& provider, std::string_view session_id) {
  auto allowed = provider.locked([&](RecordingRuntime& runtime) {
    const ActiveRecording* active = runtime.session(session_id);
    return !active || (!active->child && types::is_settled(active->machine.phase()));
  });
  if (!allowed) return std::unexpected(E::session_unavailable);
  if (!*allowed) return std::unexpected(E::invalid_transition);
  // Only a finished recording is discarded this way; an interrupted one goes
  // through discard_recoverable.
  if (!provider.store()->load_completed(session_id)) return std::unexpected(E::persistence);
  if (!provider.store()->discard(session_id)) return std::unexpected(E::persistence);
  uninstall(provider, session_id);
  return {};
}

ProviderResult<void> discard_recoverable(LinuxRecordingProvider& provider, std::string_view session_id) {
  auto live = provider.locked([&](RecordingRuntime& runtime) {
    const ActiveRecording* active = runtime.session(session_id);
    return active && active->child.has_value();
  });
  if (!live) return std::unexpected(E::session_unavailable);
  if (*live) return std::unexpected(E::busy);
  // Not under a running recovery, and none may start while the folder goes.
  auto claim = SessionClaim::take(provider.store()->root(), session_id);
  if (!claim) return std::unexpected(E::busy);
  if (!provider.store()->load_recoverable(session_id)) return std::unexpected(E::persistence);
  if (!provider.store()->discard(session_id)) return std::unexpected(E::persistence);
  uninstall(provider, session_id);
  return {};
}

ProviderResult<void> acknowledge_recovery(LinuxRecordingProvider& provider, std::string_view session_id) {
  if (!provider.store()->load_completed(session_id)) return std::unexpected(E::persistence);
  if (!provider.store()->clear_recovery_marker(session_id)) return std::unexpected(E::persistence);
  if (!provider.store()->clear_active_lock(session_id)) return std::unexpected(E::persistence);
  return {};
}

}  // namespace velmora::recording::linux
