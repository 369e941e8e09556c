#pragma once
// Source and storage health reported by the recorder, and its failure payload.
// The main application only carries these; it computes none of the words.

#include <optional>
#include <string>

#include "core/json.h"
#include "core/json_words.h"

namespace velmora::recording::types {

enum class RecordingSourceHealth { healthy, quiet, stalled };
enum class RecordingStorageHealth { healthy, low, critical, unknown };

inline constexpr core::json::Words<RecordingSourceHealth, 3> kSourceHealthWords{{
    {"healthy", RecordingSourceHealth::healthy},
    {"quiet", RecordingSourceHealth::quiet},
    {"stalled", RecordingSourceHealth::stalled},
}};
inline constexpr core::json::Words<RecordingStorageHealth, 4> kStorageHealthWords{{
    {"healthy", RecordingStorageHealth::healthy},
    {"low", RecordingStorageHealth::low},
    {"critical", RecordingStorageHealth::critical},
    {"unknown", RecordingStorageHealth::unknown},
}};

struct RecordingHealth {
  RecordingSourceHealth screen = RecordingSourceHealth::healthy;
  std::optional<RecordingSourceHealth> microphone;  // none: no report for this source
  std::optional<RecordingSourceHealth> system_audio;
  std::optional<RecordingSourceHealth> camera;
  RecordingStorageHealth storage = RecordingStorageHealth::healthy;
  bool operator==(const RecordingHealth&) const = default;
};

struct RecordingErrorPayload {
  std::string code;  // the recorder's error code word, kept as free text
  std::string message;
  bool recoverable = false;
  bool operator==(const RecordingErrorPayload&) const = default;
};

// Any key but the five refuses the record.
core::json::Result<RecordingHealth> read_health(const core::json::Json& value, std::string_view path);
// Keys other than the three are skipped.
core::json::Result<RecordingErrorPayload> read_error_payload(const core::json::Json& value, std::string_view path);

// All five keys always, absent sources as null.
core::json::Json to_json(const RecordingHealth& health);
core::json::Json to_json(const RecordingErrorPayload& error);

}  // namespace velmora::recording::types
