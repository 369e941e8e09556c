#pragma once
// The phase of a recording and the snapshot that crosses to the web interface
// and between parts of the application.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/json_words.h"
#include "recording/types/capture.h"
#include "recording/types/health.h"
#include "recording/types/markers.h"
#include "recording/types/settings.h"

namespace velmora::recording::types {

enum class RecordingPhase { idle, starting, recording, pausing, paused, resuming, stopping, completed, cancelling, failed };

inline constexpr core::json::Words<RecordingPhase, 10> kPhaseWords{{
    {"idle", RecordingPhase::idle},
    {"starting", RecordingPhase::starting},
    {"recording", RecordingPhase::recording},
    {"pausing", RecordingPhase::pausing},
    {"paused", RecordingPhase::paused},
    {"resuming", RecordingPhase::resuming},
    {"stopping", RecordingPhase::stopping},
    {"completed", RecordingPhase::completed},
    {"cancelling", RecordingPhase::cancelling},
    {"failed", RecordingPhase::failed},
}};

// Idle, completed and failed: no recording is active.
constexpr bool is_settled(RecordingPhase p) {
  return p == RecordingPhase::idle || p == RecordingPhase::completed || p == RecordingPhase::failed;
}

core::json::Result<RecordingPhase> read_phase(const core::json::Json& value, std::string_view path);
std::string_view phase_word(RecordingPhase phase);

struct RecordingSnapshot {
  std::string session_id;
  std::uint64_t revision = 0;
  RecordingPhase phase = RecordingPhase::starting;
  std::uint64_t active_duration_ms = 0;
  std::vector<RecordingMarker> markers;
  std::vector<RecordingRejectedRange> rejected_ranges;
  std::optional<RecordingSettings> settings;
  std::optional<RecordedVideoPayload> result;
  std::optional<RecordingErrorPayload> error;
  std::optional<RecordingHealth> health;
  bool operator==(const RecordingSnapshot&) const = default;
};

// Absent members are left out; rejectedRanges only when not empty.
core::json::Json to_json(const RecordingSnapshot& snapshot);
// The same text as writing to_json(snapshot) compactly, streamed: snapshots are
// written for every recorder event while the recording lock is held.
core::json::Result<std::string> write_snapshot(const RecordingSnapshot& snapshot);
core::json::Result<RecordingSnapshot> read_snapshot(const core::json::Json& value, std::string_view path);

// Writes the snapshot member `settings`.
void serialize_settings_field(core::json::Json& object, const RecordingSettings& settings);

}  // namespace velmora::recording::types
