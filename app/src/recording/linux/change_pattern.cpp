/*
 * Keeps two revision counters in step, the machine's and the manifest's. A stored change raises
 * the manifest first, writes it and only then moves the machine, so a failed write leaves the
 * machine's revision where it was.
 */
#include "recording/linux/change_pattern.h"

#include <algorithm>
#include <limits>

namespace velmora::recording::linux {

namespace {
constexpr std::uint64_t kMaxRevision = std::numeric_limits<std::uint64_t>::max();
}  // namespace

std::optional<std::uint64_t> next_revision(const ActiveRecording& active) {
  if (active.machine.revision() == kMaxRevision) return std::nullopt;
  // Machine 7 and manifest 5 give 8; machine 7 and manifest 12 give 12. The check above keeps the
  // plus one from wrapping to 0.
  return std::max(active.machine.revision() + 1, active.manifest.revision);
}

bool raise_manifest_revision(session::RecordingManifest& manifest) {
  if (manifest.revision == kMaxRevision) return false;
  ++manifest.revision;
  return true;
}

std::expected<types::RecordingSnapshot, RecordingProviderError> refresh_revision(ActiveRecording& active) {
  auto revision = next_revision(active);
  if (!revision) return std::unexpected(RecordingProviderError::session_unavailable);
  active.machine.set_revision(*revision);
  return active.machine.snapshot();
}

std::expected<types::RecordingSnapshot, RecordingProviderError> commit_change(ActiveRecording& active,
                                                                             session::RecordingSessionStore& store) {
  if (!raise_manifest_revision(active.manifest)) return std::unexpected(RecordingProviderError::persistence);
  if (!store.persist(active.manifest)) return std::unexpected(RecordingProviderError::persistence);
  return refresh_revision(active);
}

}  // namespace velmora::recording::linux
