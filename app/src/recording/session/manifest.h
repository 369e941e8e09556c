#pragma once
// manifest.json of a recording session folder: the recording's own description,
// its rules of validity, its atomic writer and its reader.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"
#include "recording/session/session_paths.h"
#include "recording/types/capture.h"
#include "recording/types/markers.h"
#include "recording/types/settings.h"
#include "recording/types/snapshot.h"

namespace velmora::recording::session {

inline constexpr std::uint32_t kManifestSchemaVersion = 2;
inline constexpr std::size_t kMaxManifestBytes = 1'048'576;  // line feed included

struct RecordingSegment {
  std::uint32_t index = 0;
  std::string path;  // absolute, in the session's segments folder
  std::uint64_t duration_ms = 0;
  std::uint64_t size_bytes = 0;
};

struct RecordingManifest {
  std::uint32_t schema_version = kManifestSchemaVersion;
  std::uint64_t revision = 0;
  std::string session_id;
  std::int64_t created_at_ms = 0;
  types::RecordingPhase state = types::RecordingPhase::starting;
  platform::types::CaptureRequest target;
  types::RecordingSettings settings;
  std::vector<types::RecordingMarker> markers;
  std::vector<types::RecordingRejectedRange> rejected_ranges;
  std::vector<RecordingSegment> segments;
  std::optional<types::CaptureSessionClock> clock;
  std::vector<types::CaptureTrackPayload> tracks;
  std::vector<types::CaptureDeliverablePayload> deliverables;
  std::optional<std::string> final_output;
  std::optional<std::string> camera_output;
  std::uint64_t active_duration_ms = 0;

  // The first manifest of a session: starting, revision 0, created now.
  static RecordingManifest make(std::string session_id, platform::types::CaptureRequest target,
                                types::RecordingSettings settings);

  // Records a finished capture of this session (at least one deliverable).
  SessionResult<void> apply_completed_capture(const types::RecordedVideoPayload& capture);

  // Every member equal, paths compared component by component.
  bool operator==(const RecordingManifest& other) const;
};

// The compact text, without the line feed.
SessionResult<std::string> encode_manifest(const RecordingManifest& manifest);
// Reading rules: unknown members ignored; anything else wrong is Serialization.
SessionResult<RecordingManifest> decode_manifest(std::string_view text);

bool manifest_paths_are_safe(const RecordingManifest& manifest, const RecordingSessionPaths& paths);
bool timeline_metadata_is_valid(const RecordingManifest& manifest);
// schemaVersion 2, the folder's session id, safe paths and a valid timeline.
bool manifest_is_valid_for(const RecordingManifest& manifest, const RecordingSessionPaths& paths);

bool safe_relative_media_path(std::string_view path);
bool is_regular_file_with_size(const std::string& path, std::uint64_t size);
// A regular file (not a link) of at least 8 bytes with "ftyp" at bytes 4 to 7.
bool is_valid_final_output(const std::string& path);

// Written through `.manifest-<uuid>.tmp` in the session folder, renamed over
// manifest.json, folder synced. A crash leaves the old file or the new one.
SessionResult<void> persist_at(const RecordingSessionPaths& paths, const RecordingManifest& manifest);
SessionResult<RecordingManifest> load_snapshot(const RecordingSessionPaths& paths);

std::int64_t now_unix_ms();

}  // namespace velmora::recording::session
