#pragma once
// The revision bookkeeping every change of the active recording shares. Called
// under the runtime lock only.

#include <cstdint>
#include <optional>

#include "recording/linux/recording_runtime.h"
#include "recording/session/session_store.h"
#include "recording/types/snapshot.h"

namespace velmora::recording::linux {

// The revision a change announces: the larger of the machine's previous
// revision plus one and the manifest's (after the change raised it).
std::optional<std::uint64_t> next_revision(const ActiveRecording& active);

// False at the largest revision, which no change may pass.
bool raise_manifest_revision(session::RecordingManifest& manifest);

// Gives the machine its next revision without writing anything; the snapshot to
// announce, or SessionUnavailable when the revision is exhausted.
std::expected<types::RecordingSnapshot, RecordingProviderError> refresh_revision(ActiveRecording& active);

// Raises the manifest's revision, writes it and gives the machine its next
// revision. A failed write keeps the in-memory change and is Persistence.
std::expected<types::RecordingSnapshot, RecordingProviderError> commit_change(ActiveRecording& active,
                                                                             session::RecordingSessionStore& store);

}  // namespace velmora::recording::linux
