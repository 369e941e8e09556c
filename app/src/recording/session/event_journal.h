#pragma once
// events.jsonl: the write-ahead record of a session's states. Each stored state
// is appended as one line, flushed, before manifest.json is replaced, so a crash
// between the two leaves the newer state in the journal; the current state is
// always manifest.json with the journal replayed over it.

#include <cstdint>
#include <string>
#include <vector>

#include "recording/session/manifest.h"

namespace velmora::recording::session {

inline constexpr std::size_t kMaxJournalLineBytes = 1'049'088;      // without the line feed
inline constexpr std::uint64_t kMaxJournalBytes = 67'108'864;       // the whole file
inline constexpr std::uint64_t kJournalCompactionBytes = 8'388'608;  // journal + next line

struct JournalSegment {
  std::uint32_t index = 0;
  std::string relative_path;  // inside the session's segments folder
  std::uint64_t duration_ms = 0;
  std::uint64_t size_bytes = 0;
};

// The part of a manifest that changes while a session lives.
struct RecordingSessionSnapshot {
  std::string session_id;
  types::RecordingPhase state = types::RecordingPhase::starting;
  std::vector<types::RecordingMarker> markers;
  std::vector<types::RecordingRejectedRange> rejected_ranges;
  std::vector<JournalSegment> segments;
  std::optional<types::CaptureSessionClock> clock;
  std::vector<types::CaptureTrackPayload> tracks;
  std::vector<types::CaptureDeliverablePayload> deliverables;
  bool has_final_output = false;
  bool has_camera_output = false;
  std::uint64_t active_duration_ms = 0;
};

struct SessionEventEnvelope {
  std::uint16_t schema_version = 1;
  std::uint64_t revision = 0;
  std::int64_t occurred_at_ms = 0;
  RecordingSessionSnapshot snapshot;  // the one event kind, "snapshot"
};

struct LoadedEventJournal {
  std::vector<SessionEventEnvelope> entries;
  std::uint64_t length = 0;  // up to and including the last line feed
};

// The journal line of a manifest, line feed included.
SessionResult<std::string> encode_event_line(const RecordingSessionPaths& paths, const RecordingManifest& manifest);
// Appends one line where the journal is expected to end, cutting away the tail
// of an append that was cut short.
SessionResult<void> append_encoded_event(const RecordingSessionPaths& paths, std::string_view line,
                                         std::uint64_t expected_length);
SessionResult<LoadedEventJournal> load_event_journal(const RecordingSessionPaths& paths);
SessionResult<RecordingManifest> replay_event_journal(RecordingManifest base,
                                                      const std::vector<SessionEventEnvelope>& entries,
                                                      const RecordingSessionPaths& paths);
// Rewrites the journal as the one line of `manifest`, which must equal the
// stored manifest.json. Answers the journal's new length.
SessionResult<std::uint64_t> checkpoint_event_journal(const RecordingSessionPaths& paths,
                                                      const RecordingManifest& manifest);
SessionResult<RecordingManifest> load_current_manifest(const RecordingSessionPaths& paths);

}  // namespace velmora::recording::session
