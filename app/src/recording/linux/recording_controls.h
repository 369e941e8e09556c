#pragma once
// The provider's operations on markers, retakes and session folders, beside
// `LinuxRecordingProvider::send`. Every operation names its session by
// identifier and works through the provider's runtime lock; a change of the
// active recording is made under the lock, written with the manifest (a failed
// write keeps the in-memory change, answers Persistence and announces nothing)
// and announced after the lock is released.
//
// Threads: any thread but the GTK main thread (they write the session folder).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recording/linux/recording_provider.h"
#include "recording/types/markers.h"

namespace velmora::recording::linux {

// Where the operations announce a changed snapshot: `recording-state-changed`
// to every window, as the provider's own changes are.
using Announce = std::function<void(const types::RecordingSnapshot&)>;
Announce announce_to(std::weak_ptr<velmora::recording::RecordingState> state);

// Labels and limits are checked before the lock; the time is the active
// duration plus the time recorded since the last resume.
ProviderResult<types::RecordingMarker> mark(LinuxRecordingProvider& provider, const Announce& announce,
                                            std::string_view session_id, types::RecordingMarkerKind kind,
                                            std::optional<std::string> label);
// The active session's list in any phase, else the stored completed recording's.
ProviderResult<std::vector<types::RecordingMarker>> markers(const LinuxRecordingProvider& provider,
                                                            std::string_view session_id);
ProviderResult<std::vector<types::RecordingRejectedRange>> rejected_ranges(const LinuxRecordingProvider& provider,
                                                                           std::string_view session_id);
// Announces nothing: the page that asked already shows the list.
ProviderResult<void> remove_marker(LinuxRecordingProvider& provider, std::string_view session_id,
                                   std::string_view marker_id);
// While paused: the stretch since the last accepted point. A repeat returns the
// same range, writes nothing and announces.
ProviderResult<types::RecordingRejectedRange> prepare_retake(LinuxRecordingProvider& provider,
                                                             const Announce& announce, std::string_view session_id);
ProviderResult<types::RecordingSnapshot> undo_retake(LinuxRecordingProvider& provider, const Announce& announce,
                                                     std::string_view session_id, std::string_view range_id);

// A finished recording's folder; the active one must be idle, completed or
// failed with its recorder gone. The folder goes without the lock held.
ProviderResult<void> discard_session(LinuxRecordingProvider& provider, std::string_view session_id);
// An interrupted recording's folder; Busy while that session's recorder runs
// or its recovery is under way.
ProviderResult<void> discard_recoverable(LinuxRecordingProvider& provider, std::string_view session_id);
// After a recovery: the completed session keeps neither its recovery marker
// nor its process lock.
ProviderResult<void> acknowledge_recovery(LinuxRecordingProvider& provider, std::string_view session_id);

}  // namespace velmora::recording::linux
