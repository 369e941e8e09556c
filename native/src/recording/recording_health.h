#pragma once
// How the sources and the disk of a running session are doing, as the
// healthChanged event line carries it.

#include <optional>
#include <string_view>

#include "core/json.h"

namespace velmora::native::recording {

enum class RecordingSourceHealth { healthy, quiet, stalled };
enum class RecordingStorageHealth { healthy, low, critical, unknown };

std::string_view word(RecordingSourceHealth value);
std::string_view word(RecordingStorageHealth value);

// A source the settings leave off is absent, never written as null.
struct RecordingHealth {
  RecordingSourceHealth screen = RecordingSourceHealth::healthy;
  std::optional<RecordingSourceHealth> microphone;
  std::optional<RecordingSourceHealth> system_audio;
  std::optional<RecordingSourceHealth> camera;
  RecordingStorageHealth storage = RecordingStorageHealth::unknown;

  core::json::Json to_json() const;
  static core::json::Result<RecordingHealth> from_json(const core::json::Json& value, std::string_view path);
  bool operator==(const RecordingHealth&) const = default;
};

}  // namespace velmora::native::recording
